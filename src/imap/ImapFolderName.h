#pragma once
// Folder names on the wire: IMAP's modified UTF-7 (non-ASCII runs as
// "&...-" in a base64 of UTF-16 with ',' for '/', "&" itself as "&-").
#include <QByteArray>
#include <QString>

QByteArray EncodeImapFolderName(const QString& name);
