#pragma once
// The database login of a server connection and the administrator login
// that gfix needs. Passwords never come from the settings file: they come
// from Firebird's own ISC_USER / ISC_PASSWORD (tests, unattended use) or
// from the user's credential store.
#include <QString>

class TIniFile;

struct TStoreLogin {
    QString user;
    QString password;
    bool operator==(const TStoreLogin&) const = default;
};

// Which credential-store entry a login is kept under.
enum class TLoginKind { Database, Administrator };

// ISC_USER / ISC_PASSWORD when ISC_PASSWORD is set; otherwise the credential
// store's entry for (kind, host, user), with user = the settings' user name
// (default "SYSDBA"). An entry that cannot be read leaves the password empty,
// so the server refuses the login; there is no plain-text fallback.
TStoreLogin ResolveStoreLogin(TLoginKind kind, const QString& host, const QString& settingsUser);

// The credential-store key of an entry.
QString CredentialKey(TLoginKind kind, const QString& host, const QString& user);
// Writes / reads an entry of the credential store; false with *error on failure.
bool StoreCredential(const QString& key, const QString& password, QString* error);
bool ReadCredential(const QString& key, QString* password, QString* error);

// The database user of a server connection: [MailDB] User of the settings
// file, "SYSDBA" when unset. The window and quillbox-cli both read it here.
QString DatabaseUserSetting(const TIniFile& ini);
// [MailDB] Role: the SQL role of a server login, empty when unset. Only a
// plain role name is taken (letters, digits, '_' and '$'), since the value
// travels inside the driver's option list.
QString DatabaseRoleSetting(const TIniFile& ini);
