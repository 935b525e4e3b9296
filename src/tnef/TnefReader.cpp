#include "tnef/TnefReader.h"

#include "tnef/internal/TnefAttribute.h"

#include <QIODevice>

#include <cstring>

namespace {
constexpr quint32 KTnefSignature = 0x223E9F78;
constexpr qint64 KCopyChunk = 4096;
constexpr qint64 KLargeChunk = 1 << 20;

// Sum of n bytes, eight at a time: attachment data runs to hundreds of
// megabytes and every byte is summed.
quint64 ByteSum(const unsigned char* p, qint64 n)
{
    // The mask keeps every second byte, and the shifted copy supplies the others, so each lane
    // gains two bytes, at most 255 + 255 = 510, per word. Bytes 1 to 8 give lanes of 3, 7, 11 and
    // 15, which add up to 36. Host byte order does not matter to a sum.
    constexpr quint64 KLowBytes = 0x00FF00FF00FF00FFull;
    quint64 total = 0;
    qint64 i = 0;
    while (n - i >= 8) {
        // Four 16-bit lanes; 128 words add at most 128 * 510 to a lane, so none overflows.
        const qint64 words = qMin<qint64>((n - i) / 8, 128);
        quint64 lanes = 0;
        for (qint64 k = 0; k < words; ++k, i += 8) {
            quint64 w;
            std::memcpy(&w, p + i, 8);
            lanes += (w & KLowBytes) + ((w >> 8) & KLowBytes);
        }
        total += (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
    }
    for (; i < n; ++i) total += p[i];
    return total;
}

} // namespace

TTnefReader::TTnefReader(QIODevice* AInputStream, int defaultCodePage)
    : FInputStream(AInputStream), FDefaultCodePage(defaultCodePage)
{
    if (static_cast<quint32>(ReadInt32()) != KTnefSignature)
        throw TTnefError("Invalid TNEF format");
    FAttachmentKey = ReadInt16();
}

qint64 TTnefReader::RawReadPosition() const
{
    return FInputStream->pos();
}

void TTnefReader::ReadRaw(char* dest, qint64 n)
{
    if (n < 0) throw TTnefError("Invalid read length");
    if (n > FInputStream->size() - FInputStream->pos()) throw TTnefError("Invalid Stream");
    qint64 done = 0;
    while (done < n) {
        // A device may deliver fewer bytes than asked, so the loop continues until n are there;
        // zero or an error before that is a failure.
        const qint64 got = FInputStream->read(dest + done, n - done);
        if (got <= 0) throw TTnefError("Invalid Stream");
        done += got;
    }
    // The sum wraps at 16 bits: FFF0 plus 20 (hex) gives 0010.
    FChecksum = static_cast<quint16>(FChecksum + ByteSum(reinterpret_cast<const unsigned char*>(dest), n));
}

QByteArray TTnefReader::ReadRawArray(qint64 n)
{
    if (n < 0) throw TTnefError("Invalid read length");
    // ReadRaw makes the same test, but only after the array exists; testing here keeps a corrupt
    // length from allocating up to 2 GB first.
    if (n > FInputStream->size() - FInputStream->pos()) throw TTnefError("Invalid Stream");
    QByteArray bytes(static_cast<qsizetype>(n), Qt::Uninitialized);
    ReadRaw(bytes.data(), n);
    return bytes;
}

quint8 TTnefReader::ReadByte()
{
    char c;
    ReadRaw(&c, 1);
    return static_cast<quint8>(c);
}

qint16 TTnefReader::ReadInt16()
{
    unsigned char b[2];
    ReadRaw(reinterpret_cast<char*>(b), 2);
    return static_cast<qint16>(b[0] | (b[1] << 8));
}

qint32 TTnefReader::ReadInt32()
{
    unsigned char b[4];
    ReadRaw(reinterpret_cast<char*>(b), 4);
    // Each byte is widened to unsigned before shifting, because a top byte of 80 (hex) or more
    // shifted by 24 would not fit a signed int. The bytes 78 56 34 12 give 12345678 on a host of
    // either byte order.
    return static_cast<qint32>(quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16)
                               | (quint32(b[3]) << 24));
}

QByteArray TTnefReader::ReadBytes(qint32 ALength)
{
    return ReadRawArray(ALength);
}

void TTnefReader::ReadBytes(QIODevice* ADestination, qint32 ALength)
{
    if (ALength < 0) throw TTnefError("Invalid read length");
    CopyOut(ADestination, ALength);
}

void TTnefReader::DiscardBytes(qint64 n)
{
    if (n < 0) throw TTnefError("Invalid read length");
    CopyOut(nullptr, n);
}

void TTnefReader::CopyOut(QIODevice* destination, qint64 n)
{
    // The copy runs in 4096-byte steps: a stream that ends early leaves the
    // destination holding the whole steps that were there, then fails. When
    // the stream holds all n bytes the steps make no difference to what is
    // copied, so they are merged into large reads: far fewer system calls.
    const qint64 available = FInputStream->size() - FInputStream->pos();
    // With 10000 bytes available and 20000 wanted, whole is 10000 - 1808 = 8192, two steps of
    // 4096; these are copied before the error at the end.
    const qint64 whole = n <= available ? n : available - available % KCopyChunk;
    // The buffer is allocated at the first copy that moves data and then kept at 1 MiB, so later
    // copies reuse it.
    if (whole > 0 && FCopyBuffer.isEmpty()) FCopyBuffer.resize(KLargeChunk);
    qint64 left = whole;
    while (left > 0) {
        const qint64 step = qMin(left, KLargeChunk);
        ReadRaw(FCopyBuffer.data(), step);
        if (destination && destination->write(FCopyBuffer.constData(), step) != step)
            throw TTnefError(destination->errorString().toStdString());
        left -= step;
    }
    if (whole < n) throw TTnefError("Invalid Stream");
}

QString TTnefReader::ReadString()
{
    // Takes the attribute's whole length, so it must be called while the stream stands at the
    // value's start. Just one terminating zero is removed, unlike in the property reader's
    // ReadStringValue.
    QByteArray bytes = ReadBytes(FAttributeLength);
    if (!bytes.isEmpty() && bytes.back() == '\0') bytes.chop(1);
    return GetEncoding()->Decode(bytes);
}

std::unique_ptr<TTextCodec> TTnefReader::GetEncoding() const
{
    return TTextCodec::ForCodePage(FOemCodePage != 0 ? FOemCodePage : FDefaultCodePage,
                                      FDefaultCodePage);
}

TTnefAttributeType TTnefReader::AttributeType() const
{
    // The type sits in bits 16 to 19 of the raw id: 00060001 (hex) gives 6.
    const quint32 type = (TnefAttributeRawId(FAttributeTag) >> 16) & 0xF;
    if (type > static_cast<quint32>(TTnefAttributeType::atMax))
        throw TTnefError("Invalid attribute type");
    return static_cast<TTnefAttributeType>(type);
}

void TTnefReader::ValidateChecksum()
{
    // Only a value read in full is verified; a partly read value's checksum
    // is skipped with the rest of the attribute.
    if (RawReadPosition() != FAttributeValueStart + FAttributeLength) return;
    // The sum must be saved before the next read, since reading the stored checksum passes through
    // ReadRaw and changes FChecksum.
    const qint16 expected = static_cast<qint16>(FChecksum);
    if (ReadInt16() != expected) throw TTnefError("Invalid checksum");
}

bool TTnefReader::NextAttribute()
{
    if (FAttributeValueStart != 0) {
        // The 2 covers the checksum after the value. For a value at 100 with length 10, end is
        // 112: a position of 110 seeks over the checksum, 112 means it was already read, and 113
        // is an error. Skipped values are not verified.
        const qint64 end = FAttributeValueStart + qint64(FAttributeLength) + 2;
        const qint64 pos = RawReadPosition();
        if (pos < end) {
            // Checked before seeking: some devices refuse a seek past their end.
            if (FInputStream->size() < end || !FInputStream->seek(end))
                throw TTnefError("Invalid stream");
        } else if (pos > end) {
            throw TTnefError("The attribute was read incorrectly");
        }
    }
    if (RawReadPosition() >= FInputStream->size()) return false;

    switch (ReadByte()) {
    case 1: FAttributeLevel = TTnefAttributeLevel::alMessage; break;
    case 2: FAttributeLevel = TTnefAttributeLevel::alAttachment; break;
    default: throw TTnefError("Invalid attribute level");
    }
    FAttributeTag = TnefAttributeTagFromRawId(static_cast<quint32>(ReadInt32()));
    FAttributeLength = ReadInt32();
    // A negative length would send the skip above backwards.
    if (FAttributeLength < 0) throw TTnefError("Invalid attribute length");
    FAttributeValueStart = RawReadPosition();
    // Cleared after the level, tag and length were read, so that the sum covers the value alone.
    FChecksum = 0;

    // These two attributes are consumed here, so the caller gets them back with their value
    // already read and should take the result from TnefVersion or OemCodePage.
    if (FAttributeLevel == TTnefAttributeLevel::alMessage) {
        if (FAttributeTag == TTnefAttributeTag::agTnefVersion) {
            TTnefVersionAttribute version(this);
            version.Load();
            FTnefVersion = version.TnefVersion();
        } else if (FAttributeTag == TTnefAttributeTag::agOemCodepage) {
            TTnefOemCodePageAttribute codePage(this);
            codePage.Load();
            FOemCodePage = codePage.OemCodePage();
        }
    }
    return true;
}
