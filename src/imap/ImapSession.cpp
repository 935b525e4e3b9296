/*
 * Runs an IMAP session in blocking steps over one libetpan handle, FImap, which exists from a
 * successful connection until close(). open() connects the socket, wraps it in a plain or TLS
 * stream, reads the greeting, upgrades with STARTTLS if asked and then logs in. After that,
 * examine() must select a folder before listAbove() or fetch() can name messages in it. Failures
 * go through fail(), which records the kind and the text and returns false; close() later reads
 * that kind to decide whether a LOGOUT is worth sending.
 */
#include "imap/ImapSession.h"

#include "core/LoopbackHost.h"
#include "imap/ImapFolderName.h"
#include "imap/ImapStream.h"

#include <QMap>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libetpan/libetpan.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

QString ImapFailureText(TImapFailure failure)
{
    switch (failure) {
    case TImapFailure::None: return {};
    case TImapFailure::PlainLogin: return QStringLiteral("暗号化されない接続ではパスワードを送れません");
    case TImapFailure::ConnectFailed: return QStringLiteral("サーバーに接続できません");
    case TImapFailure::NoStartTls: return QStringLiteral("サーバーがSTARTTLSに対応していません");
    case TImapFailure::Certificate: return QStringLiteral("TLS接続または証明書の確認に失敗しました");
    case TImapFailure::LoginRefused: return QStringLiteral("ログインが拒否されました");
    case TImapFailure::NoFolder: return QStringLiteral("フォルダを開けません");
    case TImapFailure::Dropped: return QStringLiteral("サーバーとの接続が切れたか、応答が止まりました");
    case TImapFailure::Protocol: return QStringLiteral("サーバーの応答を解釈できません");
    }
    return {};
}

namespace {
// A TCP connection to the first address of host that answers within the
// timeout; -1 with *error otherwise.
int ConnectSocket(const QString& host, int port, int timeoutSeconds, QString* error)
{
    // An IPv6 literal may come in brackets, which getaddrinfo does not take: "[::1]" becomes
    // "::1".
    QByteArray name = host.trimmed().toUtf8();
    if (name.startsWith('[') && name.endsWith(']')) name = name.mid(1, name.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(name.constData(), QByteArray::number(port).constData(), &hints, &found);
    if (rc != 0) {
        *error = QString::fromLocal8Bit(gai_strerror(rc));
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // Non-blocking, so that connect() returns at once and poll() below sets the time limit.
        // The limit holds for each address, not for the whole loop, and the socket is handed back
        // still non-blocking.
        const int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (r < 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            do r = poll(&p, 1, timeoutSeconds * 1000);
            while (r < 0 && errno == EINTR);
            // A writable socket has only finished connecting, perhaps with an error, so SO_ERROR
            // gives the real outcome. A poll() result of 0 is the timeout. The code goes into
            // errno because the message below is made from it, as for a connect() that fails at
            // once.
            int soError = 0;
            socklen_t len = sizeof soError;
            if (r == 0) soError = ETIMEDOUT;
            else if (r < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) < 0) soError = errno;
            r = soError == 0 ? 0 : -1;
            errno = soError;
        }
        if (r != 0) {
            *error = QString::fromLocal8Bit(strerror(errno));
            ::close(fd);
            // A negative fd keeps the loop going to the next address. When a later one connects,
            // *error still holds the earlier text, so the caller must go by the returned
            // descriptor.
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// A UID set written as ranges: a run of consecutive UIDs is one interval.
mailimap_set* UidSet(QList<quint32> uids)
{
    // The list is a copy, so sorting leaves the caller's order alone. 7, 3, 5, 4 becomes 3:5 and
    // 7; a repeated UID starts an interval of its own.
    std::sort(uids.begin(), uids.end());
    mailimap_set* set = mailimap_set_new_empty();
    for (qsizetype i = 0; i < uids.size();) {
        qsizetype j = i;
        while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1) ++j;
        mailimap_set_add_interval(set, uids[i], uids[j]);
        i = j + 1;
    }
    return set;
}

// The static items of one FETCH response, by type.
template <typename Visit>
void ForEachStatic(mailimap_msg_att* message, Visit visit)
{
    for (clistiter* it = clist_begin(message->att_list); it; it = clist_next(it)) {
        auto* item = static_cast<mailimap_msg_att_item*>(clist_content(it));
        if (item->att_type == MAILIMAP_MSG_ATT_ITEM_STATIC) visit(item->att_data.att_static);
    }
}
} // namespace

TImapSession::TImapSession(TImapSettings settings) : FSettings(std::move(settings)) {}

TImapSession::~TImapSession() { close(); }

// Returns false so that a caller can record the failure and leave in one statement.
bool TImapSession::fail(TImapFailure failure, const QString& detail)
{
    FFailure = failure;
    FError = detail.isEmpty() ? ImapFailureText(failure) : ImapFailureText(failure) + QStringLiteral(" (") + detail + u')';
    return false;
}

QString TImapSession::serverText() const
{
    return FImap && FImap->imap_response ? QString::fromUtf8(FImap->imap_response).trimmed() : QString();
}

// libetpan's stream errors are the connection's; the others are the
// server's refusal of the command.
bool TImapSession::failCall(int code, TImapFailure otherwise)
{
    if (code == MAILIMAP_ERROR_STREAM) return fail(TImapFailure::Dropped, QString());
    if (code == MAILIMAP_ERROR_PARSE) return fail(TImapFailure::Protocol, serverText());
    return fail(otherwise, serverText());
}

bool TImapSession::open()
{
    close();
    // Checked before anything is sent: without TLS the login would cross the network in clear, so
    // that is accepted only for this machine. STARTTLS passes here because the upgrade comes
    // before the login.
    const bool loopback = IsLoopbackHost(FSettings.host);
    if (FSettings.tls == TImapTls::None && !loopback)
        return fail(TImapFailure::PlainLogin, QStringLiteral("--starttls か --tls を指定してください"));
    // A setting of 0 or less becomes one second.
    const int timeout = qMax(1, FSettings.timeoutSeconds);
    QString why;
    const int fd = ConnectSocket(FSettings.host, FSettings.effectivePort(), timeout, &why);
    if (fd < 0) return fail(TImapFailure::ConnectFailed, why);

    mailstream* stream = nullptr;
    if (FSettings.tls == TImapTls::Implicit) {
        const TTlsOpenResult tls = OpenTlsStream(fd, FSettings.host, FSettings.caFile, timeout);
        if (!tls.low) return fail(tls.certificate ? TImapFailure::Certificate : TImapFailure::ConnectFailed, tls.error);
        stream = mailstream_new(tls.low, 8192);
        if (!stream) {
            // The low stream belongs to the mailstream only once that exists, so here it must be
            // closed and freed by hand.
            mailstream_low_close(tls.low);
            mailstream_low_free(tls.low);
        }
    } else if (mailstream_low* low = OpenPlainStream(fd, timeout)) {
        stream = mailstream_new(low, 8192);
        if (!stream) {
            mailstream_low_close(low);
            mailstream_low_free(low);
        }
    }
    if (!stream) return fail(TImapFailure::ConnectFailed, QStringLiteral("out of memory"));

    FImap = mailimap_new(0, nullptr);
    mailimap_set_timeout(FImap, time_t(timeout));
    const int greeting = mailimap_connect(FImap, stream);  // takes the stream, even on failure
    if (greeting != MAILIMAP_NO_ERROR_NON_AUTHENTICATED && greeting != MAILIMAP_NO_ERROR_AUTHENTICATED) {
        // Must come before close(): the server's text is read from FImap, which close() frees, and
        // a Dropped failure tells close() to skip the LOGOUT.
        failCall(greeting, TImapFailure::ConnectFailed);
        close();
        return false;
    }
    // Has to stay ahead of the login, or the password would go out before encryption starts.
    if (FSettings.tls == TImapTls::StartTls && !startTls()) {
        close();
        return false;
    }
    // With the other accepted greeting the server has already authenticated the connection
    // (PREAUTH), so no password is sent.
    if (greeting == MAILIMAP_NO_ERROR_NON_AUTHENTICATED) {
        const QByteArray user = FSettings.user.toUtf8(), password = FSettings.password.toUtf8();
        const int r = mailimap_login(FImap, user.constData(), password.constData());
        if (r != MAILIMAP_NO_ERROR) {
            failCall(r, TImapFailure::LoginRefused);
            close();
            return false;
        }
    }
    FFailure = TImapFailure::None;
    FError.clear();
    return true;
}

bool TImapSession::startTls()
{
    const int r = mailimap_starttls(FImap);
    if (r != MAILIMAP_NO_ERROR) return failCall(r, TImapFailure::NoStartTls);
    // Bytes that came after the server's answer, before the handshake, were
    // not protected by it: a man in the middle could have put them there.
    if (FImap->imap_stream->read_buffer_len != 0)
        return fail(TImapFailure::Protocol, QStringLiteral("data after the STARTTLS reply"));
    mailstream_low* plain = mailstream_get_low(FImap->imap_stream);
    // TLS gets a duplicate of the descriptor, so closing the plain stream's own one does not end
    // the connection they share.
    const int fd = mailstream_low_get_fd(plain);
    const TTlsOpenResult tls = OpenTlsStream(dup(fd), FSettings.host, FSettings.caFile, qMax(1, FSettings.timeoutSeconds));
    if (!tls.low) return fail(tls.certificate ? TImapFailure::Certificate : TImapFailure::ConnectFailed, tls.error);
    // The plain stream's socket is closed; the TLS stream works on its copy.
    mailstream_low_close(plain);
    mailstream_low_free(plain);
    // Only the transport under the mailstream changes; FImap and its protocol state carry on over
    // TLS.
    mailstream_set_low(FImap->imap_stream, tls.low);
    return true;
}

bool TImapSession::examine(const QString& folder, TImapFolderStatus* status)
{
    if (!FImap) return fail(TImapFailure::Dropped, QString());
    const QByteArray name = EncodeImapFolderName(folder);
    const int r = mailimap_examine(FImap, name.constData());
    if (r != MAILIMAP_NO_ERROR) return failCall(r, TImapFailure::NoFolder);
    const mailimap_selection_info* info = FImap->imap_selection_info;
    // UIDs identify messages only together with UIDVALIDITY, so a folder without one is refused;
    // zero is not a valid value and counts as missing.
    if (!info || info->sel_uidvalidity == 0) return fail(TImapFailure::Protocol, QStringLiteral("no UIDVALIDITY"));
    status->uidValidity = info->sel_uidvalidity;
    status->uidNext = info->sel_uidnext;
    status->exists = info->sel_has_exists ? info->sel_exists : 0;
    return true;
}

bool TImapSession::listAbove(quint32 uid, QList<TImapMessageRef>* messages)
{
    messages->clear();
    if (!FImap) return fail(TImapFailure::Dropped, QString());
    // No UID can be higher, and uid + 1 below would wrap to 0.
    if (uid == UINT32_MAX) return true;
    // "n:*" always names the highest message, even one below n: the
    // answer is filtered.
    mailimap_set* set = mailimap_set_new_interval(uid + 1, 0);
    mailimap_fetch_type* type = mailimap_fetch_type_new_fetch_att_list_empty();
    mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_uid());
    mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_rfc822_size());
    clist* result = nullptr;
    const int r = mailimap_uid_fetch(FImap, set, type, &result);
    // The request objects stay ours whatever the outcome, so they are freed before the result is
    // looked at.
    mailimap_fetch_type_free(type);
    mailimap_set_free(set);
    if (r != MAILIMAP_NO_ERROR) return failCall(r, TImapFailure::Protocol);
    for (clistiter* it = clist_begin(result); it; it = clist_next(it)) {
        TImapMessageRef ref;
        ForEachStatic(static_cast<mailimap_msg_att*>(clist_content(it)), [&](mailimap_msg_att_static* s) {
            if (s->att_type == MAILIMAP_MSG_ATT_UID) ref.uid = s->att_data.att_uid;
            else if (s->att_type == MAILIMAP_MSG_ATT_RFC822_SIZE) ref.size = s->att_data.att_rfc822_size;
        });
        // With a mark of 40 and a highest UID of 38, "41:*" still returns 38, which is dropped
        // here. A response without a UID keeps ref.uid at 0 and is dropped too.
        if (ref.uid > uid) messages->append(ref);
    }
    mailimap_fetch_list_free(result);
    // A server may send its FETCH responses in any order.
    std::sort(messages->begin(), messages->end(),
              [](const TImapMessageRef& a, const TImapMessageRef& b) { return a.uid < b.uid; });
    return true;
}

bool TImapSession::fetch(const QList<quint32>& uids, const TEach& each)
{
    if (!FImap) return fail(TImapFailure::Dropped, QString());
    if (uids.isEmpty()) return true;
    mailimap_set* set = UidSet(uids);
    mailimap_fetch_type* type = mailimap_fetch_type_new_fetch_att_list_empty();
    mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_uid());
    // A null section specification asks for the whole message, headers included.
    mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_body_peek_section(mailimap_section_new(nullptr)));
    clist* result = nullptr;
    const int r = mailimap_uid_fetch(FImap, set, type, &result);
    mailimap_fetch_type_free(type);
    mailimap_set_free(set);
    if (r != MAILIMAP_NO_ERROR) return failCall(r, TImapFailure::Protocol);
    // Keyed by UID, which gives the promised order and hands a message on once even if the server
    // answers for it twice.
    QMap<quint32, QByteArray> byUid;
    for (clistiter* it = clist_begin(result); it; it = clist_next(it)) {
        quint32 uid = 0;
        QByteArray bytes;
        bool haveBody = false;
        ForEachStatic(static_cast<mailimap_msg_att*>(clist_content(it)), [&](mailimap_msg_att_static* s) {
            if (s->att_type == MAILIMAP_MSG_ATT_UID) {
                uid = s->att_data.att_uid;
            } else if (s->att_type == MAILIMAP_MSG_ATT_BODY_SECTION && s->att_data.att_body_section) {
                const mailimap_msg_att_body_section* b = s->att_data.att_body_section;
                // A copy of sec_length bytes, since the result list that owns the original is
                // freed before the callbacks run.
                bytes = QByteArray(b->sec_body_part ? b->sec_body_part : "", qsizetype(b->sec_length));
                haveBody = true;
            }
        });
        // A server may slip in FETCH responses of its own, such as flag changes, that lack the
        // body or the UID; these are skipped.
        if (uid != 0 && haveBody) byUid.insert(uid, bytes);
    }
    mailimap_fetch_list_free(result);
    // Reached only after the whole request succeeded, so a failed fetch calls each for no message.
    // All bodies of the batch are in memory at this point, which is why callers should keep
    // batches small.
    for (auto it = byUid.cbegin(); it != byUid.cend(); ++it) each(it.key(), it.value());
    return true;
}

void TImapSession::close()
{
    // Makes repeated calls harmless, including the one from the destructor.
    if (!FImap) return;
    // A broken connection gets no LOGOUT: it would only wait out the timeout.
    if (FImap->imap_stream && FImap->imap_state != MAILIMAP_STATE_DISCONNECTED && FFailure != TImapFailure::Dropped)
        mailimap_logout(FImap);
    mailimap_free(FImap);
    // The other methods test for null and then report Dropped instead of using a freed handle.
    FImap = nullptr;
}
