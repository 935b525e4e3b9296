// The stream reader: header, framing, checksum rules, strings.
#include "tnef/internal/TnefAttribute.h"
#include "tnef/TnefReader.h"
#include "TnefTestSupport.h"

#include <gtest/gtest.h>

using namespace tneftest;

namespace {
// Keeps the buffer alive and open for a TTnefReader, which is given only a pointer to it. Declare
// it before the reader, so that it is destroyed after the reader.
struct TOpened {
    explicit TOpened(const QByteArray& bytes)
    {
        // The data must be set before open, because QBuffer refuses setData while it is open. The
        // buffer keeps its own QByteArray, so a temporary stream may be passed in.
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
    }
    QBuffer buffer;
};

// Walks the whole stream without reading any value.
QString WalkError(const QByteArray& bytes)
{
    TOpened in(bytes);
    return ErrorOf([&] {
        TTnefReader reader(&in.buffer);
        while (reader.NextAttribute()) {
        }
    });
}
} // namespace

TEST(TnefReader, HeaderOnlyHasNoAttributesAndKeepsTheKey)
{
    TOpened in(TStream(0xBEEF).Bytes());
    TTnefReader reader(&in.buffer);
    // 0xBEEF is above 0x7FFF, so the key comes back negative, as -16657; the cast gives the
    // expected value the same sign.
    EXPECT_EQ(reader.AttachmentKey(), qint16(0xBEEF));
    EXPECT_FALSE(reader.NextAttribute());
}

TEST(TnefReader, SignatureIsChecked)
{
    struct Case {
        QByteArray bytes;
        const char* error;
    };
    // The header is a four-byte signature, stored low byte first, then a two-byte key. Three bytes
    // or none end inside the signature, so they give the read error and not the format error.
    const Case cases[] = {
        {QByteArray::fromHex("789f3e220000"), ""},
        {QByteArray::fromHex("223e9f780000"), "Invalid TNEF format"}, // big-endian order
        {QByteArray::fromHex("789f3e23000001"), "Invalid TNEF format"},
        {QByteArray::fromHex("789f3e"), "Invalid Stream"},
        {QByteArray(), "Invalid Stream"},
    };
    for (const Case& c : cases) {
        TOpened in(c.bytes);
        // The constructor reads the header itself, so building the reader is enough to make it
        // throw.
        EXPECT_EQ(ErrorOf([&] { TTnefReader reader(&in.buffer); }), c.error) << c.bytes.toHex().constData();
    }
}

TEST(TnefReader, FramesAttributesAndMapsTags)
{
    // A raw identifier holds the type in its high 16 bits and the number in its low 16 bits:
    // 0x00018004 is type 1, number 0x8004.
    const QByteArray stream = TStream()
                                  .Attr(1, KAttSubject, QByteArray("Hi\0", 3))
                                  .Attr(2, 0x00070006, "x")   // agOriginalMessageClass as published
                                  .Attr(1, 0x00078006, "yy")  // not in the table
                                  .Attr(2, KAttData, QByteArray(5, 'd'))
                                  .Bytes();
    TOpened in(stream);
    TTnefReader reader(&in.buffer);
    struct Seen {
        TTnefAttributeLevel level;
        TTnefAttributeTag tag;
        qint32 length;
        TTnefAttributeType type;
    };
    // The third attribute has 7 in its type bits, like the second, yet atTriples is expected: an
    // identifier outside the table does not report the type from its own raw bits. Its level and
    // length are still kept.
    const Seen expected[] = {
        {TTnefAttributeLevel::alMessage, TTnefAttributeTag::agSubject, 3, TTnefAttributeType::atString},
        {TTnefAttributeLevel::alAttachment, TTnefAttributeTag::agOriginalMessageClass, 1, TTnefAttributeType::atWord},
        {TTnefAttributeLevel::alMessage, TTnefAttributeTag::agNull, 2, TTnefAttributeType::atTriples},
        {TTnefAttributeLevel::alAttachment, TTnefAttributeTag::agAttachData, 5, TTnefAttributeType::atByte},
    };
    for (const Seen& e : expected) {
        // No value is read here, so each call must also skip the value and checksum of the
        // attribute before it.
        ASSERT_TRUE(reader.NextAttribute());
        EXPECT_EQ(reader.AttributeLevel(), e.level);
        EXPECT_EQ(reader.AttributeTag(), e.tag);
        EXPECT_EQ(reader.AttributeLength(), e.length);
        EXPECT_EQ(reader.AttributeType(), e.type);
    }
    EXPECT_FALSE(reader.NextAttribute());
}

TEST(TnefReader, IdentifiersWithoutTypeBitsAreKnownByAUniqueNumber)
{
    struct Case {
        std::uint32_t rawId;
        TTnefAttributeTag tag;
    };
    // The lookup by number alone applies only when the high half is zero and one attribute has
    // that number. 0x0007800F fails because agAttachData is 0x0006800F: a wrong type is not
    // ignored.
    const Case cases[] = {
        {0x0000800F, TTnefAttributeTag::agAttachData},
        {0x00009002, TTnefAttributeTag::agAttachRenderData},
        {0x00009005, TTnefAttributeTag::agAttachment},
        {0x00008000, TTnefAttributeTag::agFrom},     // its own identifier
        {0x00000006, TTnefAttributeTag::agNull},     // two attributes have number 6
        {0x00000001, TTnefAttributeTag::agSentFor},
        {0x0007800F, TTnefAttributeTag::agNull},     // type bits present, but wrong
        {0x0000ABCD, TTnefAttributeTag::agNull},
    };
    for (const Case& c : cases) EXPECT_EQ(TnefAttributeTagFromRawId(c.rawId), c.tag) << std::hex << c.rawId;
}

TEST(TnefReader, OnlyAFullyReadValueHasItsChecksumVerified)
{
    // As unsigned bytes the sum is 255 + 254 + 1 + 2 = 512, or 0x0200, which differs from the
    // 0x1111 stored below.
    const QByteArray value("\xff\xfe\x01\x02", 4);
    const auto badStream = TStream().Attr(1, KAttSubject, value, 0x1111).Bytes();

    // Unread: skipped by seeking, never verified.
    EXPECT_EQ(WalkError(badStream), "");

    // Read in part: ValidateChecksum does nothing, the rest is skipped.
    {
        TOpened in(badStream);
        TTnefReader reader(&in.buffer);
        ASSERT_TRUE(reader.NextAttribute());
        // Takes two of the four value bytes, leaving the position inside the value.
        reader.ReadInt16();
        EXPECT_EQ(ErrorOf([&] { reader.ValidateChecksum(); }), "");
        EXPECT_FALSE(reader.NextAttribute());
    }
    // Read in full: verified; the sum counts bytes as unsigned and wraps.
    for (const bool good : {true, false}) {
        // The good value sums to 300 * 255 = 76500, which wraps in 16 bits to 10964. Signed bytes
        // would give another sum.
        TOpened in(good ? TStream().Attr(1, KAttSubject, QByteArray(300, '\xff')).Bytes() : badStream);
        TTnefReader reader(&in.buffer);
        ASSERT_TRUE(reader.NextAttribute());
        reader.ReadBytes(reader.AttributeLength());
        EXPECT_EQ(ErrorOf([&] { reader.ValidateChecksum(); }), good ? "" : "Invalid checksum");
        if (good) {
            // ValidateChecksum has already consumed the two checksum bytes, so NextAttribute must
            // not skip them a second time; doing so would run past the end of the stream.
            EXPECT_FALSE(reader.NextAttribute());
        }
    }
}

TEST(TnefReader, StructuralErrors)
{
    struct Case {
        const char* what;
        QByteArray stream;
        const char* error;
    };
    const QByteArray ok = TStream().Attr(1, KAttSubject, "abc").Bytes();
    // The two spellings are distinct errors: "Invalid Stream" comes from a read that runs short,
    // "Invalid stream" from skipping past the end. A trailing 1 or 2 is a valid level, so the
    // failure comes at the missing identifier. Version and code page are checked even in this walk
    // because NextAttribute reads them itself. The short code page is followed by another
    // attribute, so that reading eight bytes overruns its four-byte value without reaching the end
    // of the stream.
    const Case cases[] = {
        {"level 0", TStream().Attr(0, KAttSubject, "a").Bytes(), "Invalid attribute level"},
        {"level 3", TStream().Attr(3, KAttSubject, "a").Bytes(), "Invalid attribute level"},
        {"trailing byte 0", ok + QByteArray(1, '\0'), "Invalid attribute level"},
        {"trailing CR LF", ok + "\r\n", "Invalid attribute level"},
        {"trailing byte 1", ok + QByteArray(1, '\1'), "Invalid Stream"},
        {"trailing byte 2", ok + QByteArray(1, '\2'), "Invalid Stream"},
        {"length past the end, unread", TStream().AttrWithLength(1, KAttSubject, 100, "abc").Bytes(),
         "Invalid stream"},
        {"checksum missing", TStream().AttrWithLength(1, KAttSubject, 3, "abc").Bytes(), "Invalid stream"},
        {"negative length", TStream().AttrWithLength(1, KAttSubject, -9, "abcdefgh").Bytes(),
         "Invalid attribute length"},
        {"bad checksum on the version", TStream().Attr(1, KAttTnefVersion, Le32(0x10000), 7).Bytes(),
         "Invalid checksum"},
        {"bad checksum on the code page", TStream().Attr(1, KAttOemCodepage, Le32(1252) + Le32(0), 7).Bytes(),
         "Invalid checksum"},
        {"code page shorter than its two values", TStream().Attr(1, KAttOemCodepage, Le32(1252)).Attr(1, 0, "").Bytes(),
         "The attribute was read incorrectly"},
    };
    for (const Case& c : cases) EXPECT_EQ(WalkError(c.stream), c.error) << c.what;
}

TEST(TnefReader, ReadingPastTheValueIsAnErrorAtTheNextAttribute)
{
    // Reading the value and its checksum and one byte more.
    TOpened in(TStream().Attr(1, KAttSubject, "ab").Attr(1, KAttSubject, "cd").Bytes());
    TTnefReader reader(&in.buffer);
    ASSERT_TRUE(reader.NextAttribute());
    // The second attribute supplies the fifth byte, so this read succeeds and the overrun shows
    // only when NextAttribute compares positions.
    reader.ReadBytes(5);
    EXPECT_EQ(ErrorOf([&] { reader.NextAttribute(); }), "The attribute was read incorrectly");
}

TEST(TnefReader, ReadsPastTheStreamFailWithoutAllocating)
{
    // A length near 2 GB over a few bytes of data must fail before any
    // buffer of that size is made.
    TOpened in(TStream().AttrWithLength(1, KAttSubject, 0x7FFFFFF0, "abc").Bytes());
    TTnefReader reader(&in.buffer);
    // Succeeds because only the frame's header is read here; the length is positive and is not yet
    // compared with the bytes that remain.
    ASSERT_TRUE(reader.NextAttribute());
    EXPECT_EQ(ErrorOf([&] { reader.ReadString(); }), "Invalid Stream");
}

TEST(TnefReader, PrimitiveReadsAreLittleEndian)
{
    // Splits into fe, 01 80, ff 7f and 78 56 34 12: nine bytes, read below as 1 + 2 + 2 + 4.
    TOpened in(TStream().Attr(1, KAttSubject, QByteArray::fromHex("fe0180ff7f78563412")).Bytes());
    TTnefReader reader(&in.buffer);
    ASSERT_TRUE(reader.NextAttribute());
    EXPECT_EQ(reader.ReadByte(), 0xFE);
    EXPECT_EQ(reader.ReadInt16(), qint16(0x8001));
    EXPECT_EQ(reader.ReadInt16(), qint16(0x7FFF));
    EXPECT_EQ(reader.ReadInt32(), 0x12345678);
    // The four reads used up the value exactly, so this really verifies the checksum.
    reader.ValidateChecksum();
    EXPECT_FALSE(reader.NextAttribute());
}

TEST(TnefReader, StringsDropOneTrailingZero)
{
    struct Case {
        QByteArray value;
        QString text;
    };
    // Only one zero is dropped: five bytes "abc\0\0" give four characters, the last being
    // QChar(0). An empty value has nothing to drop.
    const Case cases[] = {
        {QByteArray("abc\0", 4), "abc"},
        {QByteArray("abc\0\0", 5), QString("abc") + QChar(0)},
        {QByteArray("abc"), "abc"},
        {QByteArray(), ""},
        {QByteArray("\0", 1), ""},
    };
    for (const Case& c : cases) {
        TOpened in(TStream().Attr(1, KAttSubject, c.value).Bytes());
        TTnefReader reader(&in.buffer);
        ASSERT_TRUE(reader.NextAttribute());
        EXPECT_EQ(reader.ReadString(), c.text) << c.value.toHex().constData();
    }
}

TEST(TnefReader, MessageLevelCodePageSetsTheDecodingOfLaterStrings)
{
    const QByteArray sjis = QByteArray::fromHex("93fa967b8cea"); // 日本語 in Shift-JIS
    const QByteArray codePage932 = Le32(932) + Le32(0);
    struct Case {
        const char* what;
        int codePageLevel; // 0: no code page attribute
        int defaultCodePage;
        QString text;
    };
    // In code page 932 the six bytes form three two-byte characters; in 1252 each byte is a
    // character of its own, so 93 becomes a left double quote and 7b a brace.
    const Case cases[] = {
        {"message-level 932", 1, 1252, QString::fromUtf8("日本語")},
        {"attachment-level 932 is not consumed", 2, 1252, QString::fromUtf8("\u201c\u00fa\u2013{\u0152\u00ea")},
        {"none: the default code page", 0, 932, QString::fromUtf8("日本語")},
    };
    for (const Case& c : cases) {
        TStream stream;
        // The code page has to precede the subject, as it affects only strings read after it.
        if (c.codePageLevel) stream.Attr(c.codePageLevel, KAttOemCodepage, codePage932);
        stream.Attr(1, KAttSubject, sjis + '\0');
        TOpened in(stream.Bytes());
        TTnefReader reader(&in.buffer, c.defaultCodePage);
        ASSERT_TRUE(reader.NextAttribute());
        if (c.codePageLevel) {
            // Zero means that no code page was taken from the stream, and ReadString then falls
            // back to the default given to the constructor.
            EXPECT_EQ(reader.OemCodePage(), c.codePageLevel == 1 ? 932 : 0) << c.what;
            // The code page attribute is still returned as an attribute of its own, even when the
            // reader has consumed it, so a second step is needed to reach the subject.
            ASSERT_TRUE(reader.NextAttribute());
        }
        EXPECT_EQ(reader.ReadString(), c.text) << c.what;
    }
}

TEST(TnefReader, VersionIsConsumedAtMessageLevel)
{
    TOpened in(TStream().Attr(1, KAttTnefVersion, Le32(0x00010000)).Bytes());
    TTnefReader reader(&in.buffer);
    // Zero until the version attribute is reached; the constructor reads only the header.
    EXPECT_EQ(reader.TnefVersion(), 0);
    ASSERT_TRUE(reader.NextAttribute());
    // The test reads no value itself: NextAttribute has already stored the version.
    EXPECT_EQ(reader.TnefVersion(), 0x00010000);
}
