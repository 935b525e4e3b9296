#pragma once
// The byte streams under libetpan's IMAP session, as libetpan low-level
// drivers of our own, so the protocol code above them is the library's.
// TLS is done with OpenSSL rather than the library's own TLS layer: Debian
// builds libetpan with GnuTLS and leaves the peer's certificate unchecked,
// while OpenSSL here checks the chain against the system's roots (and the
// settings' extra CA file) and the host name, as libcurl does for SMTP.
// Both streams report a closed connection as an error: libetpan's own
// plain stream reports it as "no data yet", and its parser then waits for
// the rest of a message for ever, spinning.
#include <QString>

struct _mailstream_low;

struct TTlsOpenResult {
    _mailstream_low* low = nullptr;  // null when the handshake or the check failed
    bool certificate = false;        // the failure was the peer's certificate or name
    QString error;
};

// A plain stream on the connected socket fd (which it then owns).
_mailstream_low* OpenPlainStream(int fd, int timeoutSeconds);

// Runs the TLS handshake on the connected socket fd (which the stream then
// owns) and checks the certificate for host. caFile, when not empty, is
// trusted beside the system's roots. timeoutSeconds bounds the handshake
// and every later read and write.
TTlsOpenResult OpenTlsStream(int fd, const QString& host, const QString& caFile, int timeoutSeconds);
