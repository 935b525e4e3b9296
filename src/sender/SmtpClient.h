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
    // No cap on the whole session: a slow server or a large attachment may
    // take as long as it needs while it moves.
    int connectTimeoutSeconds = 30;
    int stallSeconds = 60;          // the data moving no byte for this long ends the session
    int replyTimeoutSeconds = 600;  // the wait for each reply; RFC 5321 gives the end of the data 10 minutes
};

class TIniFile;
// [Connection] SMTP_ConnectTimeout, SMTP_StallTimeout, SMTP_ReplyTimeout
// (seconds) over the defaults above; a value that is no positive number is
// left at its default.
void ReadSmtpTimeouts(const TIniFile& ini, TSmtpSettings* settings);

enum class TTlsMode { None, StartTlsRequired, StartTlsOptional, Implicit };

// 25 STARTTLS required, 465 implicit TLS, 587 STARTTLS when offered, else none.
TTlsMode TlsModeForPort(int port);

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
    MessageRefused,    // the server said no to the message after its data
    TimedOut,          // the session stood still longer than the settings allow
    OutcomeUnknown,    // the whole message went, and no final reply came
    Attachment,        // an attachment could not be read
    Message,           // a text the charset cannot carry
    Other,
};

struct TSendResult {
    bool ok = false;
    TSendCause cause = TSendCause::None;
    QString text;        // why, in the user's words
    QString serverReply; // the server's last reply line
    // The message may have been delivered (TSendCause::OutcomeUnknown):
    // neither a failure to retry nor a success.
    bool outcomeUnknown() const { return cause == TSendCause::OutcomeUnknown; }
};

// A short Japanese name of the cause.
QString CauseText(TSendCause cause);

// What a refusal means for trying again: a 4xx reply is temporary, a 5xx
// reply permanent; without either the kind is unknown.
enum class TRefusal { None, Temporary, Permanent, Unknown };
TRefusal RefusalOf(const TSendResult& result);
// "一時的な拒否 (4xx)" and the like, for reports.
QString RefusalText(TRefusal refusal, const QString& reply = {});

class TSmtpClient {
public:
    explicit TSmtpClient(TSmtpSettings settings) : FSettings(std::move(settings)) {}
    // Sends message (CR LF lines) from one address to the recipients.
    TSendResult send(const QString& from, const QStringList& to, const QByteArray& message);

private:
    TSmtpSettings FSettings;
};
