#pragma once
// Reads the MAPI property list carried by agMapiProperties (message) and
// agAttachment (attachment) through the stream reader, so every byte it
// reads counts toward the enclosing attribute's checksum.
#include "tnef/internal/TnefPropertyName.h"
#include "tnef/internal/TnefPropertyTag.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;
class TTnefReader;

class TTnefPropertyReader {
public:
    explicit TTnefPropertyReader(TTnefReader* AReader);
    ~TTnefPropertyReader();
    TTnefPropertyReader(const TTnefPropertyReader&) = delete;
    TTnefPropertyReader& operator=(const TTnefPropertyReader&) = delete;

    // False after the last property; that False also verifies the
    // attribute's checksum.
    bool NextProperty();
    // False after the current property's last value.
    bool NextValue();

    QString ReadStringValue();
    QByteArray ReadBytesValue();
    QByteArray ReadBytes(qint32 ALength);
    void ReadBytes(QIODevice* ADestination, qint32 ALength);

    // Valid until the next NextProperty; null before the first.
    const TTnefPropertyTag* PropertyTag() const { return FPropertyTag.get(); }
    // Null unless the current property is named.
    const TTnefPropertyName* PropertyName() const { return FPropertyName.get(); }
    // Padded to 4 bytes for the types with a length field.
    qint32 ValueLength() const { return FValueLength; }
    // The length field itself, before padding (the fixed size otherwise).
    qint32 ValueDataLength() const { return FValueDataLength; }
    qint32 ValueCount() const { return FValueCount; }
    TTnefReader* Reader() const { return FReader; }

private:
    void SkipToValueEnd();

    TTnefReader* FReader;
    qint32 FPropertyCount = -1;
    qint32 FPropertyIndex = 0;
    qint32 FValueIndex = 0;
    qint64 FPropertyValueStart = 0;
    qint32 FValueLength = 0;
    qint32 FValueDataLength = 0;
    std::unique_ptr<TTnefPropertyName> FPropertyName;
    std::unique_ptr<TTnefPropertyTag> FPropertyTag;
    qint32 FValueCount = -1;
};

// UTF-16LE text of a padded value: a final odd byte and trailing zero code
// units are dropped.
QString TnefDecodeUtf16Value(QByteArray bytes);
