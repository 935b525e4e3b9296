#include "sender/SmtpClient.h"

#include "core/IniFile.h"
#include "core/LoopbackHost.h"

#include <QFile>
#include <QHostAddress>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

// Any port not listed gets None: 2525, for example, sends in clear text, and send then refuses a
// login there unless the host is loopback.
TTlsMode TlsModeForPort(int port)
{
    switch (port) {
    case 25: return TTlsMode::StartTlsRequired;
    case 465: return TTlsMode::Implicit;
    case 587: return TTlsMode::StartTlsOptional;
    default: return TTlsMode::None;
    }
}

QString CauseText(TSendCause cause)
{
    switch (cause) {
    case TSendCause::None: return {};
    case TSendCause::BadPort: return QStringLiteral("SMTP Port が数値ではありません");
    case TSendCause::PlainLogin: return QStringLiteral("暗号化されない接続ではパスワードを送れません");
    case TSendCause::ConnectFailed: return QStringLiteral("サーバーに接続できません");
    case TSendCause::NoStartTls: return QStringLiteral("サーバーがSTARTTLSに対応していません");
    case TSendCause::Certificate: return QStringLiteral("TLS接続または証明書の確認に失敗しました");
    case TSendCause::LoginRefused: return QStringLiteral("ログインが拒否されました");
    case TSendCause::RecipientRefused: return QStringLiteral("宛先が拒否されました");
    case TSendCause::SenderRefused: return QStringLiteral("送信元アドレスが拒否されました");
    case TSendCause::MessageRefused: return QStringLiteral("メッセージが拒否されました");
    case TSendCause::TimedOut: return QStringLiteral("サーバーとのやり取りが止まりました（タイムアウト）");
    case TSendCause::OutcomeUnknown:
        return QStringLiteral("送信結果が不明です（メッセージを送り終えたあと、サーバーの最終応答がありません）");
    case TSendCause::Attachment: return QStringLiteral("添付ファイルが読めません");
    case TSendCause::Message: return QStringLiteral("メッセージを作成できません");
    case TSendCause::Other: return QStringLiteral("送信に失敗しました");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new cause has no text.
    return {};
}

void ReadSmtpTimeouts(const TIniFile& ini, TSmtpSettings* settings)
{
    const QString C = QStringLiteral("Connection");
    // The field's present value is the fallback, so a missing key changes nothing. Zero must not
    // get through: libcurl reads it as its own default or as no limit, not as a short wait.
    auto read = [&](const char* key, int* field) {
        const int v = ini.readInteger(C, QString::fromLatin1(key), *field);
        if (v > 0) *field = v;
    };
    read("SMTP_ConnectTimeout", &settings->connectTimeoutSeconds);
    read("SMTP_StallTimeout", &settings->stallSeconds);
    read("SMTP_ReplyTimeout", &settings->replyTimeoutSeconds);
}

TRefusal RefusalOf(const TSendResult& result)
{
    if (result.ok) return TRefusal::None;
    if (result.outcomeUnknown()) return TRefusal::Unknown;
    const QString reply = result.serverReply.trimmed();
    // The size test comes first because the next two index into the reply. "452 mailbox full"
    // gives Temporary and "550 no such user" Permanent; an empty reply, or a "250" left from an
    // earlier step, falls through to Unknown.
    if (reply.size() >= 3 && reply[1].isDigit() && reply[2].isDigit()) {
        if (reply[0] == u'4') return TRefusal::Temporary;
        if (reply[0] == u'5') return TRefusal::Permanent;
    }
    return TRefusal::Unknown;
}

QString RefusalText(TRefusal refusal, const QString& reply)
{
    // Expects the reply RefusalOf judged, whose first three characters are then the code: "550 no
    // such user" puts 550 in the brackets.
    const QString code = reply.trimmed().left(3);
    switch (refusal) {
    case TRefusal::None: return {};
    case TRefusal::Temporary: return QStringLiteral("一時的な拒否 (%1)").arg(code);
    case TRefusal::Permanent: return QStringLiteral("恒久的な拒否 (%1)").arg(code);
    case TRefusal::Unknown: return QStringLiteral("拒否の種類は不明");
    }
    return {};
}

namespace {
// Borrows the message, which must outlive the session. pos counts bytes handed to libcurl, some of
// which may still wait in its buffers, so reaching the end means the server may have the whole
// message, not that it does.
struct TUpload {
    const QByteArray* data;
    qint64 pos = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* up = static_cast<TUpload*>(user);
    const qint64 left = up->data->size() - up->pos;
    // At the end n is 0, which tells libcurl the upload is complete. With a 65536-byte buffer, a
    // message of 100000 bytes goes out as 65536, 34464 and 0.
    const qint64 n = qMin<qint64>(left, qint64(size * count));
    memcpy(buffer, up->data->constData() + up->pos, size_t(n));
    up->pos += n;
    return size_t(n);
}

// The server's replies as far as they matter: the last one before QUIT, and
// whether the data was invited (354) and answered afterwards. What the
// client sends (the login among it) is never looked at.
struct TReplies {
    QString last;
    bool dataInvited = false;
    QString dataReply;  // the reply to the message's data
};

// libcurl's debug callback, called with pieces of the session's traffic; it must return 0.
int KeepReplies(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    if (type != CURLINFO_HEADER_IN) return 0;
    auto* replies = static_cast<TReplies*>(user);
    // data is not zero-terminated, so the size has to be passed along.
    const QString line = QString::fromUtf8(data, int(size)).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1String("221"))) return 0;
    // This test stands before the one for 354, or the invitation itself would be taken for the
    // answer to the data. After "250 ok", "354 go ahead", "250 queued", dataReply is "250 queued".
    // Further lines change last but not dataReply.
    if (replies->dataInvited && replies->dataReply.isEmpty()) replies->dataReply = line;
    if (line.startsWith(QLatin1String("354"))) replies->dataInvited = true;
    replies->last = line;
    return 0;
}

// Adds the extra CA file to the roots OpenSSL already trusts.
CURLcode AddExtraCa(CURL*, void* sslCtx, void* user)
{
    const QByteArray* file = static_cast<const QByteArray*>(user);
    // The cast holds only where libcurl uses OpenSSL as its TLS library.
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
    // A file that cannot be loaded ends the TLS setup with an error, which send reports as
    // Certificate, rather than going on without it.
    return X509_STORE_load_locations(store, file->constData(), nullptr) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

bool ReplyCodeIs(const QString& reply, const char* prefix) { return reply.startsWith(QLatin1String(prefix)); }

TSendResult Failure(TSendCause cause, const QString& detail, const QString& reply = {})
{
    TSendResult r;
    r.cause = cause;
    // The detail follows the cause in brackets, so port "abc" ends the text with " (abc)".
    r.text = detail.isEmpty() ? CauseText(cause) : CauseText(cause) + QStringLiteral(" (") + detail + u')';
    r.serverReply = reply;
    return r;
}
} // namespace

TSendResult TSmtpClient::send(const QString& from, const QStringList& to, const QByteArray& message)
{
    bool portOk = false;
    const int port = FSettings.port.trimmed().toInt(&portOk);
    // An empty or non-numeric port fails the conversion; 0, negative numbers and 65536 upwards
    // fail the range.
    if (!portOk || port <= 0 || port > 65535) return Failure(TSendCause::BadPort, FSettings.port);
    TTlsMode mode = TlsModeForPort(port);
    const bool login = !FSettings.user.isEmpty();
    // Loopback lifts only the login rule below. Port 25 demands STARTTLS there as well.
    const bool loopback = IsLoopbackHost(FSettings.host);
    if (login && !loopback) {
        // The password never goes over a connection without TLS to another
        // machine: where TLS is only taken when offered it becomes required,
        // and a port without TLS is refused before connecting.
        if (mode == TTlsMode::None)
            return Failure(TSendCause::PlainLogin,
                           QStringLiteral("ポート%1はTLSを使いません。SMTP Port を587(STARTTLS)か465(TLS)にしてください").arg(port));
        if (mode == TTlsMode::StartTlsOptional) mode = TTlsMode::StartTlsRequired;
    }

    // A local static is initialised once even when threads race for it, which matters because a
    // session may run on a thread of its own.
    static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    Q_UNUSED(initialised);
    // No path returns between the check below and curl_easy_cleanup, so the handle and the
    // recipient list are freed once. Keep it so when adding steps.
    CURL* curl = curl_easy_init();
    if (!curl) return Failure(TSendCause::Other, QStringLiteral("libcurl"));

    QString host = FSettings.host.trimmed();
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol) host = u'[' + host + u']';
    const QByteArray target = QByteArray(mode == TTlsMode::Implicit ? "smtps://" : "smtp://") + host.toUtf8() + ':'
                              + QByteArray::number(port);
    const QByteArray fromBytes = '<' + from.toUtf8() + '>';
    const QByteArray user = FSettings.user.toUtf8();
    const QByteArray password = FSettings.password.toUtf8();
    const QByteArray caFile = QFile::encodeName(FSettings.extraCaFile);
    curl_slist* rcpt = nullptr;
    // curl_slist_append copies the string, so the temporary may go at the end of the statement.
    for (const QString& r : to) rcpt = curl_slist_append(rcpt, ('<' + r.toUtf8() + '>').constData());
    // libcurl copies string options but keeps bare pointers to upload, replies, errorBuffer, rcpt
    // and caFile; they must stay alive and in place until the session is over.
    TUpload upload{&message};
    TReplies replies;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, target.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, fromBytes.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    // Makes libcurl send a mail; without it the SMTP handler would issue a query command instead.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // Time limits on standing still, not on the session: a connection that
    // is not made, bytes that stop moving, a reply that does not come.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(FSettings.connectTimeoutSeconds));
    // Below 1 byte per second for stallSeconds, 60 by default, the session is aborted. This limit,
    // the connect limit and the reply limit all come back as CURLE_OPERATION_TIMEDOUT.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(FSettings.stallSeconds));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(FSettings.replyTimeoutSeconds));
    // Keeps libcurl from using signals for its timeouts, which is unsafe in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);  // feeds the reply keeper, prints nothing
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, KeepReplies);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &replies);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, AddExtraCa);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &caFile);
    }
    if (mode == TTlsMode::StartTlsRequired) curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    else if (mode == TTlsMode::StartTlsOptional) curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    if (login) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        // Without this libcurl would choose among the mechanisms the server offers.
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }

    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);

    // libcurl may leave the buffer empty, so its general text for the code stands in.
    const QString detail = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
    const QString& lastReply = replies.last;
    // Accepted is accepted, whatever happens at QUIT.
    if (rc == CURLE_OK || replies.dataReply.startsWith(u'2')) {
        TSendResult r;
        r.ok = true;
        // The answer to the data is preferred, as last may hold a later line.
        r.serverReply = replies.dataReply.isEmpty() ? lastReply : replies.dataReply;
        return r;
    }
    // The server was handed the whole message and has not said what it did
    // with it: it may have been delivered, so it must not count as failed.
    if (replies.dataInvited && replies.dataReply.isEmpty() && upload.pos == message.size())
        return Failure(TSendCause::OutcomeUnknown, detail, lastReply);
    // An answer exists here and is not 2xx, so the message was refused whatever rc says. With "552
    // too large", RefusalOf later finds Permanent.
    if (!replies.dataReply.isEmpty()) return Failure(TSendCause::MessageRefused, detail, replies.dataReply);
    // From here on no answer to the data was seen, so the cause has to come from libcurl's code.
    switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
        return Failure(TSendCause::ConnectFailed, detail, lastReply);
    case CURLE_OPERATION_TIMEDOUT:
        // No greeting yet: the connection itself was not made.
        return Failure(lastReply.isEmpty() ? TSendCause::ConnectFailed : TSendCause::TimedOut, detail, lastReply);
    case CURLE_USE_SSL_FAILED: return Failure(TSendCause::NoStartTls, detail, lastReply);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return Failure(TSendCause::Certificate, detail, lastReply);
    case CURLE_LOGIN_DENIED: return Failure(TSendCause::LoginRefused, detail, lastReply);
    default:
        break;
    }
    // libcurl names the SMTP step that failed in its error text.
    if (detail.contains(QStringLiteral("RCPT"), Qt::CaseInsensitive))
        return Failure(TSendCause::RecipientRefused, detail, lastReply);
    // Matches text such as "MAIL failed: 550". Both searches take the word anywhere and in any
    // case, so a text holding both counts as a recipient refusal.
    if (detail.contains(QStringLiteral("MAIL"), Qt::CaseInsensitive))
        return Failure(TSendCause::SenderRefused, detail, lastReply);
    // 535 is SMTP's reply for failed authentication, caught here when libcurl returned some other
    // code than CURLE_LOGIN_DENIED.
    if (ReplyCodeIs(lastReply, "535")) return Failure(TSendCause::LoginRefused, detail, lastReply);
    return Failure(TSendCause::Other, detail, lastReply);
}
