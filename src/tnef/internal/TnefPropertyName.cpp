/*
 * Stores a property's name parts as given and builds its GUID from stream bytes.
 */
#include "tnef/internal/TnefPropertyName.h"

#include <QByteArray>

TTnefPropertyName::TTnefPropertyName(TTnefNameIdKind AKind, const QString& AName,
                                     const QUuid& AGuid, qint32 AId)
    : FName(AName), FId(AId), FKind(AKind), FGuid(AGuid)
{
}

QUuid TTnefPropertyName::GuidFromBytes(const QByteArray& bytes)
{
    // Short input gives the null GUID; bytes after the sixteenth are ignored.
    if (bytes.size() < 16) return QUuid();
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    // Bytes 33 22 11 00 give 0x00112233.
    const uint l = uint(b[0]) | (uint(b[1]) << 8) | (uint(b[2]) << 16) | (uint(b[3]) << 24);
    const ushort w1 = ushort(b[4] | (b[5] << 8));
    const ushort w2 = ushort(b[6] | (b[7] << 8));
    return QUuid(l, w1, w2, b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}
