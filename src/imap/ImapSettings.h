#pragma once
// How to reach one IMAP account. The password is never read from the
// settings file: it comes from the keyring (ImapLogin.h).
#include <QString>

class TIniFile;

enum class TImapTls { None, StartTls, Implicit };

struct TImapSettings {
    QString host;
    int port = 0;  // 0: 993 with implicit TLS, else 143
    QString user;
    QString password;
    TImapTls tls = TImapTls::None;
    QString caFile;  // trusted beside the system's roots when set
    int timeoutSeconds = 60;  // connecting, and any read or write that stands still
    int effectivePort() const { return port > 0 ? port : (tls == TImapTls::Implicit ? 993 : 143); }
};

// [Connection] IMAP_CAFile and IMAP_Timeout of quillbox.ini, beside the
// SMTP ones; a missing or non-positive timeout keeps the default.
void ReadImapConnectionSettings(const TIniFile& ini, TImapSettings* settings);

// What names the account in the sync state and the keyring: user@host,
// the host in lower case (the user as typed: servers may tell case apart).
QString ImapAccountKey(const QString& user, const QString& host);
