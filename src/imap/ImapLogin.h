#pragma once
// The password of an IMAP account: kept in the desktop's keyring under
// "imap-login/HOST/USER" (quillbox-cli login --imap stores it), never in the
// settings file. QUILLBOX_IMAP_PASSWORD, when set, is taken instead, for
// tests and unattended runs, as ISC_PASSWORD is for the database.
#include <QString>

inline constexpr char kImapPasswordVariable[] = "QUILLBOX_IMAP_PASSWORD";

QString ImapCredentialKey(const QString& host, const QString& user);

// The variable's value, else the keyring's entry; false with *error when
// neither gives a password.
bool ResolveImapPassword(const QString& host, const QString& user, QString* password, QString* error);
