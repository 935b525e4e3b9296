#pragma once
// One SMTP session through libcurl: the port decides the TLS mode, TLS is 1.2
// or later with the certificate checked against the system's roots (plus an
// optional extra CA file) and the host name, AUTH LOGIN when a user is set.
#include <QByteArray>
#include <QString>
#include <QStringList>

struct TSmtpSettings {
    QString host = QStringLiteral("localhost");
    QString port = QStringLiteral("25");
    QString user;
    QString password;
    QString extraCaFile;  // a private CA's certificates, trusted besides the system's
    int timeoutSeconds = 60;
};

enum class TTlsMode { None, StartTlsRequired, StartTlsOptional, Implicit };

// 25 STARTTLS required, 465 implicit TLS, 587 STARTTLS when offered, else none.
TTlsMode TlsModeForPort(int port);

// localhost and loopback addresses: the only servers that may take a
// password over a connection without TLS.
bool IsLoopbackHost(const QString& host);

// Why a send failed, for the status bar and the run log.
enum class TSendCause {
    None,
    BadPort,
    PlainLogin,        // a login without TLS to another machine, refused before connecting
    ConnectFailed,     // refused, unreachable, unknown host, timed out
    NoStartTls,        // the server does not offer STARTTLS where it is required
    Certificate,       // TLS or certificate failure
    LoginRefused,
    RecipientRefused,
    SenderRefused,
    Attachment,        // an attachment could not be read
    Message,           // a text the charset cannot carry
    Other,
};

struct TSendResult {
    bool ok = false;
    TSendCause cause = TSendCause::None;
    QString text;        // why, in the user's words
    QString serverReply; // the server's last reply line
};

// A short Japanese name of the cause.
QString CauseText(TSendCause cause);

class TSmtpClient {
public:
    explicit TSmtpClient(TSmtpSettings settings) : FSettings(std::move(settings)) {}
    // Sends message (CR LF lines) from one address to the recipients.
    TSendResult send(const QString& from, const QStringList& to, const QByteArray& message);

private:
    TSmtpSettings FSettings;
};
