#pragma once
// Whether a host name stays on this machine: localhost and the loopback
// addresses are the only servers that may take a password over a
// connection without TLS (SMTP and IMAP alike).
#include <QString>

bool IsLoopbackHost(const QString& host);
