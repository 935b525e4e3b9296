#pragma once
// TLS under libetpan's IMAP session, done with OpenSSL rather than the
// library's own TLS layer: Debian builds libetpan with GnuTLS and leaves the
// peer's certificate unchecked, while OpenSSL here checks the chain against
// the system's roots (and the settings' extra CA file) and the host name,
// as libcurl does for SMTP. The stream is a libetpan low-level driver, so
// the protocol code above it is the library's own.
#include <QString>

struct _mailstream_low;

struct TTlsOpenResult {
    _mailstream_low* low = nullptr;  // null when the handshake or the check failed
    bool certificate = false;        // the failure was the peer's certificate or name
    QString error;
};

// Runs the TLS handshake on the connected socket fd (which the stream then
// owns) and checks the certificate for host. caFile, when not empty, is
// trusted beside the system's roots. timeoutSeconds bounds the handshake
// and every later read and write.
TTlsOpenResult OpenTlsStream(int fd, const QString& host, const QString& caFile, int timeoutSeconds);
