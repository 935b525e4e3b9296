/*
 * Walks a MAPI property list with two nested cursors: NextProperty moves to a property's tag and
 * optional name, NextValue to one of its values, and the read methods then take that value's
 * bytes. The cursors share the tag, the value count, the one-based value index and the value
 * start, which together tell what is still unread. NextProperty uses them to run past whatever the
 * caller left, so properties and values may be ignored or read in part.
 */
#include "tnef/TnefPropertyReader.h"

#include "tnef/TnefReader.h"

#include <limits>

namespace {
// Length rounded up to the 4-byte padding of the list. Negative lengths
// (and ones whose rounding would overflow) never reach a read or a skip.
qint32 PaddedLength(qint32 length, const char* error)
{
    if (length < 0) throw TTnefError(error);
    // Adding 3 and clearing the low two bits rounds up: 5 becomes 8, and 8 stays 8. The sum needs
    // 64 bits, as 2147483645 rounds to 2147483648, one more than qint32 holds.
    const qint64 padded = (qint64(length) + 3) & ~qint64(3);
    if (padded > std::numeric_limits<qint32>::max()) throw TTnefError(error);
    return static_cast<qint32>(padded);
}
} // namespace

QString TnefDecodeUtf16Value(QByteArray bytes)
{
    // The odd byte must go first, or the zero test would straddle code units: 41 00 00 would lose
    // its last two bytes and come out empty instead of "A".
    if (bytes.size() % 2 != 0) bytes.chop(1);
    while (bytes.size() >= 2 && bytes.at(bytes.size() - 1) == 0 && bytes.at(bytes.size() - 2) == 0)
        bytes.chop(2);
    if (bytes.size() < 2) return QString();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

TTnefPropertyReader::TTnefPropertyReader(TTnefReader* AReader) : FReader(AReader) {}

TTnefPropertyReader::~TTnefPropertyReader() = default;

void TTnefPropertyReader::SkipToValueEnd()
{
    const qint64 end = FPropertyValueStart + FValueLength;
    const qint64 pos = FReader->RawReadPosition();
    // A value may be read in part, but a caller that read beyond it has consumed bytes of the next
    // item, so the walk cannot go on.
    if (pos > end) throw TTnefError("The property was read incorrectly");
    // Read, not seek: skipped bytes belong to the attribute's checksum.
    FReader->DiscardBytes(end - pos);
}

bool TTnefPropertyReader::NextProperty()
{
    // Zero means that no property has been entered yet. The stream header comes before the list,
    // so a real position is never zero.
    if (FPropertyValueStart != 0) {
        // Finish the value the caller entered, then every value it left.
        if (FValueIndex > 0) SkipToValueEnd();
        const TTnefPropertyType type = FPropertyTag->PropertyType();
        while (NextValue()) {
            // Values without bytes need no reading; jumping over them keeps
            // a huge count of them from spinning here.
            if (!TnefPropertyHasLengthField(type) && TnefPropertyValueSize(type) == 0) {
                FValueIndex = FValueCount;
                break;
            }
            SkipToValueEnd();
        }
    }

    if (FPropertyCount < 0) {
        FPropertyCount = FReader->ReadInt32();
        if (FPropertyCount < 0) throw TTnefError("Invalid Property Count");
    }
    if (FPropertyIndex >= FPropertyCount) {
        FReader->ValidateChecksum();
        return false;
    }

    // The -1 makes NextValue fetch the count on its first call, and index 0 tells NextProperty
    // that there is no open value to finish.
    FValueCount = -1;
    FValueIndex = 0;
    FValueLength = 0;
    FValueDataLength = 0;

    const qint16 rawType = FReader->ReadInt16();
    const qint16 rawId = FReader->ReadInt16();
    FPropertyTag = std::make_unique<TTnefPropertyTag>(rawType, rawId);

    FPropertyName.reset();
    if (FPropertyTag->IsNamed()) {
        const QUuid guid = TTnefPropertyName::GuidFromBytes(FReader->ReadBytes(16));
        const qint32 kind = FReader->ReadInt32();
        if (kind == 1) {
            const qint32 length = PaddedLength(FReader->ReadInt32(), "Invalid property name length");
            const QString name = TnefDecodeUtf16Value(FReader->ReadBytes(length));
            FPropertyName = std::make_unique<TTnefPropertyName>(TTnefNameIdKind::ikName, name, guid, 0);
        } else if (kind == 0) {
            const qint32 id = FReader->ReadInt32();
            FPropertyName = std::make_unique<TTnefPropertyName>(TTnefNameIdKind::ikId, QString(), guid, id);
        } else {
            throw TTnefError("Invalid NameId");
        }
    }

    FPropertyValueStart = FReader->RawReadPosition();
    ++FPropertyIndex;
    return true;
}

bool TTnefPropertyReader::NextValue()
{
    if (!FPropertyTag) return false;
    const TTnefPropertyType type = FPropertyTag->PropertyType();
    if (FValueCount < 0) {
        // Types with a length field carry a count even when single-valued; a single fixed-size
        // value has none in the stream.
        if (FPropertyTag->IsMultiValued() || TnefPropertyHasLengthField(type)) {
            FValueCount = FReader->ReadInt32();
            if (FValueCount < 0) throw TTnefError("Invalid value count");
        } else {
            FValueCount = 1;
        }
    }
    if (FValueIndex >= FValueCount) return false;

    if (TnefPropertyHasLengthField(type)) {
        FValueDataLength = FReader->ReadInt32();
        FValueLength = PaddedLength(FValueDataLength, "Invalid property value length");
    } else {
        FValueLength = FValueDataLength = TnefPropertyValueSize(type);
    }

    // The previous value must have been consumed to its padded end before this call, since the
    // count and length are read from wherever the stream stands.
    FPropertyValueStart = FReader->RawReadPosition();
    ++FValueIndex;
    return true;
}

QString TTnefPropertyReader::ReadStringValue()
{
    switch (FPropertyTag->PropertyType()) {
    case TTnefPropertyType::ptString8:
    case TTnefPropertyType::ptBinary: {
        // Taking the padded length leaves the stream at the value's end. A length field of 5 for
        // "abcd" and its terminator reads 8 bytes, and the loop strips the last four.
        QByteArray bytes = FReader->ReadBytes(FValueLength);
        while (!bytes.isEmpty() && bytes.back() == '\0') bytes.chop(1);
        if (bytes.isEmpty()) return QString();
        return FReader->GetEncoding()->Decode(bytes);
    }
    case TTnefPropertyType::ptUnicode:
        return TnefDecodeUtf16Value(FReader->ReadBytes(FValueLength));
    default:
        throw TTnefError("Invalid property value");
    }
}

QByteArray TTnefPropertyReader::ReadBytesValue()
{
    const TTnefPropertyType type = FPropertyTag->PropertyType();
    // The result includes the padding; ValueDataLength tells how many of its bytes are data.
    if (TnefPropertyHasLengthField(type)) return FReader->ReadBytes(FValueLength);
    if (type == TTnefPropertyType::ptClassId) return FReader->ReadBytes(16);
    throw TTnefError("Invalid property value");
}

QByteArray TTnefPropertyReader::ReadBytes(qint32 ALength)
{
    return FReader->ReadBytes(ALength);
}

void TTnefPropertyReader::ReadBytes(QIODevice* ADestination, qint32 ALength)
{
    FReader->ReadBytes(ADestination, ALength);
}
