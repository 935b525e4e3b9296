/*
 * Carries libetpan's reads and writes over an already connected socket, either plain or through
 * OpenSSL. An open function builds a TStreamData, makes the socket non-blocking and hands both to
 * libetpan with kStreamDriver, whose callbacks then do the work. Each read, write and handshake
 * goes through a retry loop that tries the call first and polls only when it would block, which is
 * where the timeout applies. The stream owns the socket and the OpenSSL objects: closing ends the
 * connection, and freeing afterwards releases the memory.
 */
#include "imap/ImapStream.h"

#include <QFile>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <libetpan/libetpan.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
struct TStreamData {
    int fd = -1;
    SSL_CTX* ctx = nullptr;  // both null on a plain stream
    SSL* ssl = nullptr;
    int timeoutMs = 60000;
};

TStreamData* Data(mailstream_low* s) { return static_cast<TStreamData*>(s->data); }

// Waits for the socket as OpenSSL asked; false on a timeout or an error.
bool WaitFor(const TStreamData& d, int sslError)
{
    // OpenSSL may need to write during a read and the reverse, so the direction comes from its
    // answer and not from the operation the caller wanted.
    pollfd p{d.fd, short(sslError == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
    int r;
    // A signal restarts the wait with the full timeout, so the limit applies to one undisturbed
    // wait and not to the whole operation.
    do r = poll(&p, 1, d.timeoutMs);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

// One SSL call repeated until it gets somewhere: >0 done, -1 failed,
// timed out or the peer closed.
template <typename Call>
int Drive(TStreamData& d, Call call)
{
    // OpenSSL requires a call that ended in WANT_READ or WANT_WRITE to be repeated with the same
    // arguments; the lambda captures them, so each round is identical.
    for (;;) {
        const int n = call();
        if (n > 0) return n;
        const int e = SSL_get_error(d.ssl, n);
        if ((e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) && WaitFor(d, e)) continue;
        return -1;
    }
}

// The same for the plain socket.
template <typename Call>
ssize_t DrivePlain(TStreamData& d, int wait, Call call)
{
    for (;;) {
        const ssize_t n = call();
        if (n > 0) return n;
        // An interrupted call is repeated at once without polling. A result of 0, which is the
        // peer's close on a read, passes both tests and ends as -1.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(d, wait)) continue;
        return -1;
    }
}

ssize_t StreamRead(mailstream_low* s, void* buf, size_t count)
{
    TStreamData& d = *Data(s);
    // SSL_read and SSL_write take an int length. The cap of 1073741824 bytes fits one, and a
    // caller asking for more simply gets a shorter count back.
    count = qMin<size_t>(count, 1 << 30);
    if (!d.ssl) return DrivePlain(d, SSL_ERROR_WANT_READ, [&] { return ::read(d.fd, buf, count); });
    return Drive(d, [&] { return SSL_read(d.ssl, buf, int(count)); });
}

ssize_t StreamWrite(mailstream_low* s, const void* buf, size_t count)
{
    TStreamData& d = *Data(s);
    count = qMin<size_t>(count, 1 << 30);
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the process by default.
    if (!d.ssl) return DrivePlain(d, SSL_ERROR_WANT_WRITE, [&] { return ::send(d.fd, buf, count, MSG_NOSIGNAL); });
    return Drive(d, [&] { return SSL_write(d.ssl, buf, int(count)); });
}

int StreamClose(mailstream_low* s)
{
    TStreamData& d = *Data(s);
    if (d.ssl) SSL_shutdown(d.ssl);  // one try: a peer already gone is no reason to wait
    if (d.fd >= 0) ::close(d.fd);
    // Marks the socket as closed, so a second close cannot hit a descriptor number the system has
    // since given to something else.
    d.fd = -1;
    return 0;
}

int StreamFd(mailstream_low* s) { return Data(s)->fd; }

// Releases the OpenSSL objects and the record but not the socket: StreamClose or the failing open
// function has to close that first.
void FreeData(TStreamData* d)
{
    if (d->ssl) SSL_free(d->ssl);
    if (d->ctx) SSL_CTX_free(d->ctx);
    delete d;
}

void StreamFree(mailstream_low* s)
{
    FreeData(Data(s));
    s->data = nullptr;
    free(s);  // the driver frees what mailstream_low_new allocated
}

void StreamCancel(mailstream_low*) {}
struct mailstream_cancel* StreamGetCancel(mailstream_low*) { return nullptr; }

// The entries are positional and must keep the order of libetpan's driver struct; the null ones
// are optional operations this stream does not offer.
mailstream_low_driver kStreamDriver = {
    StreamRead, StreamWrite, StreamClose, StreamFd, StreamFree, StreamCancel, StreamGetCancel, nullptr, nullptr, nullptr, nullptr,
};

// Reading the errors also removes them from OpenSSL's per-thread queue, so a second call in a row
// returns an empty text. Several errors are joined with "; ".
QString OpenSslText()
{
    QString text;
    while (const unsigned long e = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(e, buffer, sizeof buffer);
        if (!text.isEmpty()) text += QStringLiteral("; ");
        text += QString::fromLatin1(buffer);
    }
    return text;
}

bool IsAddress(const QByteArray& host)
{
    // 16 bytes hold an IPv6 address, the longer of the two forms; only the parse result matters,
    // not the bytes.
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.constData(), buffer) == 1 || inet_pton(AF_INET6, host.constData(), buffer) == 1;
}
} // namespace

mailstream_low* OpenPlainStream(int fd, int timeoutSeconds)
{
    auto* d = new TStreamData;
    d->fd = fd;
    // At least one second: 0 or a negative setting becomes 1000 ms, since poll takes a negative
    // timeout as waiting without end.
    d->timeoutMs = qMax(1, timeoutSeconds) * 1000;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    mailstream_low* low = mailstream_low_new(d, &kStreamDriver);
    if (!low) {
        ::close(fd);
        FreeData(d);
    }
    return low;
}

TTlsOpenResult OpenTlsStream(int fd, const QString& host, const QString& caFile, int timeoutSeconds)
{
    TTlsOpenResult result;
    auto* d = new TStreamData;
    d->fd = fd;
    d->timeoutMs = qMax(1, timeoutSeconds) * 1000;
    // The one way out on failure: it closes the socket and frees whatever exists so far, so the
    // caller gets a null stream and must not close fd again.
    auto fail = [&](const QString& why, bool certificate = false) {
        result.error = why;
        result.certificate = certificate;
        ::close(d->fd);
        FreeData(d);
        return result;
    };
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

    d->ctx = SSL_CTX_new(TLS_client_method());
    if (!d->ctx) return fail(OpenSslText());
    SSL_CTX_set_min_proto_version(d->ctx, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(d->ctx);
    if (!caFile.isEmpty()
        && SSL_CTX_load_verify_locations(d->ctx, QFile::encodeName(caFile).constData(), nullptr) != 1)
        return fail(QStringLiteral("CA file %1: %2").arg(caFile, OpenSslText()), true);
    // With SSL_VERIFY_PEER a client handshake fails on a bad chain or name, so the name has to be
    // set on the parameters before SSL_connect.
    SSL_CTX_set_verify(d->ctx, SSL_VERIFY_PEER, nullptr);

    d->ssl = SSL_new(d->ctx);
    if (!d->ssl || SSL_set_fd(d->ssl, fd) != 1) return fail(OpenSslText());
    QByteArray name = host.trimmed().toUtf8();
    // An IPv6 host may be written in brackets: "[::1]" becomes "::1", the form inet_pton and the
    // address check accept.
    if (name.startsWith('[') && name.endsWith(']')) name = name.mid(1, name.size() - 2);
    X509_VERIFY_PARAM* param = SSL_get0_param(d->ssl);
    // An address is compared with the certificate's IP entries and sent without SNI, which carries
    // DNS names only. Any other host is matched as a DNS name and announced to the server.
    if (IsAddress(name)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, name.constData());
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, name.constData(), size_t(name.size()));
        SSL_set_tlsext_host_name(d->ssl, name.constData());
    }
    if (Drive(*d, [&] { return SSL_connect(d->ssl); }) <= 0) {
        // The verify result is asked first because it names the reason, such as an expired
        // certificate, and sets the certificate flag.
        const long verify = SSL_get_verify_result(d->ssl);
        if (verify != X509_V_OK)
            return fail(QString::fromLatin1(X509_verify_cert_error_string(verify)), true);
        // Kept in a variable because reading empties the queue. A handshake that timed out can
        // leave no error there, hence the fixed text.
        const QString why = OpenSslText();
        return fail(why.isEmpty() ? QStringLiteral("TLS handshake failed") : why);
    }
    result.low = mailstream_low_new(d, &kStreamDriver);
    if (!result.low) return fail(QStringLiteral("out of memory"));
    // Tells libetpan the same limit; the waits in this driver go by timeoutMs.
    mailstream_low_set_timeout(result.low, time_t(qMax(1, timeoutSeconds)));
    return result;
}
