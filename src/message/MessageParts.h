#pragma once
// Looking up parts of the parsed message that its HTML body refers to.
#include <QByteArray>
#include <QString>

typedef struct _GMimeMessage GMimeMessage;

// The decoded bytes and "type/subtype" of the leaf part whose Content-ID is
// cid (angle brackets optional, case ignored). False when there is none.
bool FindPartByContentId(GMimeMessage* message, const QString& cid, QByteArray* data, QString* mimeType);
