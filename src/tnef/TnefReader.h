#pragma once
// Walks a TNEF stream attribute by attribute: signature, attribute framing,
// running checksum, little-endian reads and 8-bit strings in the stream's
// own code page. It opens and writes nothing; the stream is the caller's.
#include "core/TextCodec.h"
#include "tnef/internal/TnefAttributeConsts.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

class QIODevice;

class TTnefReader {
public:
    // Reads and checks the header at the stream's current position.
    // defaultCodePage decodes 8-bit strings while the stream names no code
    // page (or one this system does not know).
    explicit TTnefReader(QIODevice* AInputStream, int defaultCodePage = 1252);
    TTnefReader(const TTnefReader&) = delete;
    TTnefReader& operator=(const TTnefReader&) = delete;

    bool NextAttribute();
    void ValidateChecksum();

    quint8 ReadByte();
    qint16 ReadInt16();
    qint32 ReadInt32();
    QByteArray ReadBytes(qint32 ALength);
    void ReadBytes(QIODevice* ADestination, qint32 ALength);
    QString ReadString();
    // Reads and drops n bytes in chunks; they count toward the checksum.
    void DiscardBytes(qint64 n);
    std::unique_ptr<TTextCodec> GetEncoding() const;

    qint16 AttachmentKey() const { return FAttachmentKey; }
    TTnefAttributeLevel AttributeLevel() const { return FAttributeLevel; }
    TTnefAttributeTag AttributeTag() const { return FAttributeTag; }
    qint32 AttributeLength() const { return FAttributeLength; }
    qint32 TnefVersion() const { return FTnefVersion; }
    qint32 OemCodePage() const { return FOemCodePage; }
    qint64 RawReadPosition() const;
    TTnefAttributeType AttributeType() const;
    int DefaultCodePage() const { return FDefaultCodePage; }

private:
    // The one read step every read goes through: exactly n bytes or
    // "Invalid Stream", each byte added to the checksum. The length is
    // checked against what remains before anything is allocated or read.
    void ReadRaw(char* dest, qint64 n);
    QByteArray ReadRawArray(qint64 n);
    // Reads n bytes into destination (or drops them when it is null).
    void CopyOut(QIODevice* destination, qint64 n);

    QIODevice* FInputStream;
    qint64 FAttributeValueStart = 0;
    quint16 FChecksum = 0; // compared as signed 16-bit; wraps
    qint32 FAttributeLength = 0;
    TTnefAttributeTag FAttributeTag = TTnefAttributeTag::agNull;
    qint16 FAttachmentKey = 0;
    TTnefAttributeLevel FAttributeLevel = TTnefAttributeLevel::alMessage;
    qint32 FTnefVersion = 0;
    qint32 FOemCodePage = 0;
    int FDefaultCodePage;
    QByteArray FCopyBuffer; // reused by every copy: memory stays flat
};
