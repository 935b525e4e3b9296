// The MAPI property list reader, its tags and names, and the loaders.
#include "tnef/internal/TnefAttribute.h"
#include "tnef/internal/TnefProperty.h"
#include "tnef/internal/TnefPropertyConsts.h"
#include "tnef/TnefPropertyReader.h"
#include "tnef/TnefReader.h"
#include "TnefTestSupport.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace tneftest;

namespace {
// A stream holding one agMapiProperties attribute with the given list,
// followed by a marker attribute to show where the list ended.
struct TListStream {
    // The list is read through a real TTnefReader, so its framing and checksum matter as much as
    // its content. A checksum of -1 leaves the value to the test stream helper; tests that expect
    // a clean end rely on it matching.
    explicit TListStream(const QByteArray& list, int checksum = -1)
    {
        buffer.setData(TStream().Attr(1, KAttMapiProps, list, checksum).Attr(1, KAttSubject, "end").Bytes());
        buffer.open(QIODevice::ReadOnly);
        reader = std::make_unique<TTnefReader>(&buffer);
        // The attribute loader works on the reader's current attribute, so the reader must be
        // moved onto the list before the loader is built and loaded.
        reader->NextAttribute();
        attribute = std::make_unique<TMapiPropertiesAttribute>(reader.get());
        attribute->Load();
    }
    // The pointer is borrowed from the attribute member, so use it only while this TListStream
    // lives.
    TTnefPropertyReader* Props() { return attribute->PropertyReader(); }
    // After the list: the next attribute must be the marker.
    bool AtMarker() { return reader->NextAttribute() && reader->AttributeTag() == TTnefAttributeTag::agSubject; }

    // Declaration order matters: members are destroyed in reverse, so the attribute goes before
    // the reader it was given, and the reader before the buffer it reads from.
    QBuffer buffer;
    std::unique_ptr<TTnefReader> reader;
    std::unique_ptr<TMapiPropertiesAttribute> attribute;
};

// Walks the list with NextProperty alone and returns the text of the error raised, or an empty
// string. The stream is built outside ErrorOf, so only errors from the walk are caught; even a bad
// property count has to surface in NextProperty, not in Load.
QString ListError(const QByteArray& list, int checksum = -1)
{
    TListStream s(list, checksum);
    return ErrorOf([&] {
        while (s.Props()->NextProperty()) {
        }
    });
}
} // namespace

TEST(TnefPropertyReader, EmptyListVerifiesTheChecksumAtItsEnd)
{
    {
        // A list of four zero bytes, the count, sums to 0. The call that returns false is also the
        // one that compares the checksum, which is why 0x55 below fails although there is no
        // property to read.
        TListStream s(Le32(0));
        EXPECT_FALSE(s.Props()->NextProperty());
        EXPECT_TRUE(s.AtMarker());
    }
    EXPECT_EQ(ListError(Le32(0), 0x55), "Invalid checksum");
}

// Each property has to be skipped by its own layout. A multi-valued one has a value count first,
// and a variable-length value has a byte length and is padded to a multiple of four: "bc" with its
// terminator is 6 bytes stored as 8. One wrong step would misread every later tag.
TEST(TnefPropertyReader, UnreadPropertiesAreSkippedWhateverTheirShape)
{
    // Every skipped byte counts toward the checksum, so a correct skip is
    // also what lets the final checksum pass.
    const QByteArray list = TProps()
                                .Fixed(0x0003, 0x0E21, Le32(7))                                   // ptLong
                                .Fixed(0x0040, 0x0039, QByteArray(8, '\x40'))                     // ptSysTime
                                .Fixed(0x0048, 0x0FF9, QByteArray(16, '\x48'))                    // ptClassId
                                .Fixed(0x0049, 0x0FFA, QByteArray())                              // unknown type
                                .RawProp(0x1003, 0x0E22, Le32(3) + Le32(1) + Le32(2) + Le32(3))   // 3 longs
                                .RawProp(0x101F, 0x0E23, Le32(2) + Le32(4) + Utf16("a") + QByteArray(2, '\0')
                                                             + Le32(6) + Padded(Utf16("bc") + QByteArray(2, '\0')))
                                .Var(0x0102, 0x0E24, QByteArray(5, '\xEE'))
                                .Bytes();
    TListStream s(list);
    int count = 0;
    while (s.Props()->NextProperty()) ++count;
    // A multi-valued property counts once, so the three longs and the two strings add two to the
    // total, not five.
    EXPECT_EQ(count, 7);
    EXPECT_TRUE(s.AtMarker());
}

// Walks four properties in order on one reader, so every block depends on the one before it having
// left the reader at the right place.
TEST(TnefPropertyReader, TagsAndValueShapes)
{
    const QByteArray list = TProps()
                                .Var(0x001F, 0x1000, Utf16("a") + QByteArray(2, '\0'))  // ptUnicode piBody
                                .Var(0x001E, 0x3704, QByteArray("abcd\0", 5))            // ptString8
                                .RawProp(0x1003, 0x0E22, Le32(3) + Le32(1) + Le32(2) + Le32(3))
                                .Fixed(0x0049, 0x0E23, QByteArray())
                                .Bytes();
    TListStream s(list);
    TTnefPropertyReader* p = s.Props();

    ASSERT_TRUE(p->NextProperty());
    EXPECT_EQ(p->PropertyTag()->PropertyType(), TTnefPropertyType::ptUnicode);
    EXPECT_EQ(p->PropertyTag()->Id(), TTnefPropertyId::piBody);
    EXPECT_FALSE(p->PropertyTag()->IsMultiValued());
    ASSERT_TRUE(p->NextValue());
    EXPECT_EQ(p->ValueCount(), 1);
    // One UTF-16 character plus its two-byte terminator. The length is in bytes and includes the
    // terminator that ReadStringValue then drops.
    EXPECT_EQ(p->ValueLength(), 4);
    EXPECT_EQ(p->ReadStringValue(), "a");
    EXPECT_FALSE(p->NextValue());

    ASSERT_TRUE(p->NextProperty());
    EXPECT_EQ(p->PropertyTag()->Id(), TTnefPropertyId::piAttachFilename);
    ASSERT_TRUE(p->NextValue());
    // The data is five bytes, "abcd" and a zero, but the reported length is rounded up to a
    // multiple of four. ReadStringValue therefore has three padding bytes to remove as well as the
    // terminator.
    EXPECT_EQ(p->ValueLength(), 8);
    EXPECT_EQ(p->ReadStringValue(), "abcd");

    ASSERT_TRUE(p->NextProperty());
    EXPECT_TRUE(p->PropertyTag()->IsMultiValued());
    EXPECT_EQ(p->PropertyTag()->PropertyType(), TTnefPropertyType::ptLong);
    ASSERT_TRUE(p->NextValue());
    EXPECT_EQ(p->ValueCount(), 3);
    // The length is that of one value, not of the 12 bytes the three longs take together.
    EXPECT_EQ(p->ValueLength(), 4);
    EXPECT_EQ(p->ReadBytes(4), Le32(1));
    // The other two values are left for NextProperty to skip.

    ASSERT_TRUE(p->NextProperty());
    // An unknown type is reported as ptUnspecified and still yields one value, of length 0. The
    // typed reads refuse it instead of returning something empty, and after both errors the walk
    // can go on.
    EXPECT_EQ(p->PropertyTag()->PropertyType(), TTnefPropertyType::ptUnspecified);
    ASSERT_TRUE(p->NextValue());
    EXPECT_EQ(p->ValueLength(), 0);
    EXPECT_EQ(ErrorOf([&] { p->ReadStringValue(); }), "Invalid property value");
    EXPECT_EQ(ErrorOf([&] { p->ReadBytesValue(); }), "Invalid property value");

    EXPECT_FALSE(p->NextProperty());
    EXPECT_TRUE(s.AtMarker());
}

// All zeros at the end are removed, since padding and terminators look alike there, but zeros
// inside the text stay: the bytes "x\0y\0" give three characters. Binary values go through the
// same string read, and an empty value gives an empty string.
TEST(TnefPropertyReader, StringValuesDropTheirPaddingAndZeros)
{
    struct Case {
        std::uint16_t type;
        QByteArray value;
        QString text;
    };
    const Case cases[] = {
        {0x001E, QByteArray("ab\0\0\0", 5), "ab"},
        {0x0102, QByteArray("x\0y\0", 4), QString("x") + QChar(0) + "y"},
        {0x001F, Utf16("hi") + QByteArray(2, '\0'), "hi"},
        {0x001F, Utf16("h") + QByteArray(2, '\0') + Utf16("i"), QString("h") + QChar(0) + "i"},
        {0x001F, QByteArray(), ""},
        {0x001E, QByteArray(), ""},
    };
    for (const Case& c : cases) {
        TListStream s(TProps().Var(c.type, 0x0037, c.value).Bytes());
        ASSERT_TRUE(s.Props()->NextProperty());
        ASSERT_TRUE(s.Props()->NextValue());
        EXPECT_EQ(s.Props()->ReadStringValue(), c.text) << c.value.toHex().constData();
        // This last call also verifies the checksum, so it shows that reading the string consumed
        // its terminator and padding too.
        EXPECT_FALSE(s.Props()->NextProperty());
    }
}

// A named property carries a GUID, a kind and then either a name or a 32-bit number, all ahead of
// its value. For kind 1 the length counts bytes without padding: "Keywo" is 10 bytes stored as 12.
TEST(TnefPropertyReader, NamedProperties)
{
    const QByteArray guid = QByteArray::fromHex("0820060000000000c000000000000046");
    const QByteArray list = TProps()
                                .RawProp(0x0003, 0x8005, guid + Le32(1) + Le32(10) + Padded(Utf16("Keywo")) + Le32(42))
                                .RawProp(0x0003, 0x8006, guid + Le32(0) + Le32(0x8580) + Le32(43))
                                .Fixed(0x0003, 0xFFFF, Le32(44))
                                .Bytes();
    TListStream s(list);
    TTnefPropertyReader* p = s.Props();

    ASSERT_TRUE(p->NextProperty());
    EXPECT_TRUE(p->PropertyTag()->IsNamed());
    // Named identifiers have no fixed meaning, so Id gives piNull for them and callers must look
    // at PropertyName instead.
    EXPECT_EQ(p->PropertyTag()->Id(), TTnefPropertyId::piNull);
    ASSERT_NE(p->PropertyName(), nullptr);
    EXPECT_EQ(p->PropertyName()->Kind(), TTnefNameIdKind::ikName);
    EXPECT_EQ(p->PropertyName()->Name(), "Keywo");
    // Only the field that belongs to the kind is filled: the number is 0 for a property named by
    // text, and the text is empty for one named by number.
    EXPECT_EQ(p->PropertyName()->Id(), 0);
    // The first three GUID fields are stored little-endian, so the bytes 08 20 06 00 read as
    // 00062008, while the last eight bytes keep their order.
    EXPECT_EQ(p->PropertyName()->Guid(), QUuid("{00062008-0000-0000-c000-000000000046}"));
    ASSERT_TRUE(p->NextValue());
    EXPECT_EQ(p->ReadBytes(4), Le32(42));

    ASSERT_TRUE(p->NextProperty());
    ASSERT_NE(p->PropertyName(), nullptr);
    EXPECT_EQ(p->PropertyName()->Kind(), TTnefNameIdKind::ikId);
    EXPECT_EQ(p->PropertyName()->Id(), 0x8580);
    EXPECT_TRUE(p->PropertyName()->Name().isEmpty());

    // 0xFFFF lies outside the named range, so no GUID may be read for it; doing so would take the
    // value 44 and the bytes after it as a name. The name of the property before must also be
    // gone.
    ASSERT_TRUE(p->NextProperty());
    EXPECT_FALSE(p->PropertyTag()->IsNamed());
    EXPECT_EQ(p->PropertyName(), nullptr);
    EXPECT_FALSE(p->NextProperty());
    EXPECT_TRUE(s.AtMarker());
}

// Counts and lengths are signed 32-bit numbers, so 0xFFFFFFF8 is -8 and would move the reader
// back. 0x7FFFFFFF is positive, but rounding it up to a multiple of four gives 0x80000000, which
// no longer fits. A length of 1 << 30 passes those checks and fails only because the stream is too
// short.
TEST(TnefPropertyReader, MalformedListsFailWithoutGoingBackwards)
{
    const QByteArray guid(16, '\x11');
    struct Case {
        const char* what;
        QByteArray list;
        const char* error;
    };
    const Case cases[] = {
        {"negative count", Le32(0xFFFFFFFF), "Invalid Property Count"},
        {"name kind 2", TProps().RawProp(0x0003, 0x8005, guid + Le32(2) + Le32(0)).Bytes(), "Invalid NameId"},
        {"negative name length", TProps().RawProp(0x0003, 0x8005, guid + Le32(1) + Le32(0xFFFFFFF8)).Bytes(),
         "Invalid property name length"},
        {"negative value length", TProps().RawProp(0x0102, 0x0E24, Le32(1) + Le32(0xFFFFFFFC) + Le32(0)).Bytes(),
         "Invalid property value length"},
        {"value length that overflows when padded",
         TProps().RawProp(0x0102, 0x0E24, Le32(1) + Le32(0x7FFFFFFF)).Bytes(), "Invalid property value length"},
        {"negative value count", TProps().RawProp(0x1003, 0x0E24, Le32(0x80000000)).Bytes(), "Invalid value count"},
        {"value length past the stream", TProps().RawProp(0x0102, 0x0E24, Le32(1) + Le32(1 << 30)).Bytes(),
         "Invalid Stream"},
        {"more properties than the stream holds", Le32(1000), "Invalid Stream"},
    };
    // ListError never calls NextValue, so these errors must also arise when a property is merely
    // skipped.
    for (const Case& c : cases) EXPECT_EQ(ListError(c.list), c.error) << c.what;
}

TEST(TnefPropertyReader, AHugeCountOfEmptyValuesIsSkippedAtOnce)
{
    // Multi-valued ptNull: two billion values of no bytes each.
    TListStream s(TProps().RawProp(0x1001, 0x0E24, Le32(0x7FFFFFFF)).Bytes());
    QElapsedTimer timer;
    // The first NextProperty only arrives at the property; the second has to get past its
    // 2147483647 values, so that is the call being timed.
    timer.start();
    ASSERT_TRUE(s.Props()->NextProperty());
    EXPECT_FALSE(s.Props()->NextProperty());
    EXPECT_TRUE(s.AtMarker());
    EXPECT_LT(timer.elapsed(), 1000); // a value-by-value walk takes many seconds
}

// The reader stops two bytes into a value stored as eight. NextProperty must pass the other four
// data bytes and two padding bytes, then the whole second value with its own length and padding,
// before it can read a tag.
TEST(TnefPropertyReader, APartlyReadValueIsFinishedBeforeTheNextProperty)
{
    const QByteArray list = TProps()
                                .RawProp(0x1102, 0x0E24, Le32(2) + Le32(6) + Padded("abcdef") + Le32(2) + Padded("gh"))
                                .Fixed(0x0003, 0x0E21, Le32(9))
                                .Bytes();
    TListStream s(list);
    TTnefPropertyReader* p = s.Props();
    ASSERT_TRUE(p->NextProperty());
    ASSERT_TRUE(p->NextValue());
    EXPECT_EQ(p->ReadBytes(2), "ab");
    ASSERT_TRUE(p->NextProperty());
    ASSERT_TRUE(p->NextValue());
    EXPECT_EQ(p->ReadBytes(4), Le32(9));
    EXPECT_FALSE(p->NextProperty());
    EXPECT_TRUE(s.AtMarker());
}

// The loaders expect the reader to stand on a property whose value has not been started; Load
// moves to the first value itself. Any further values, such as "b" here, are left for the next
// NextProperty to skip.
TEST(TnefProperty, LoadersTakeTheFirstValue)
{
    const QByteArray guid = QByteArray::fromHex("0b00000000000000c000000000000046");
    const QByteArray list = TProps()
                                .RawProp(0x101E, 0x3704, Le32(2) + Le32(2) + Padded("a\0") + Le32(2) + Padded("b\0"))
                                .Var(0x0102, 0x1009, "rtf12")                // stream: padding included
                                .Var(0x0102, 0x3701, "binary")               // data: exact bytes, no GUID
                                .Var(0x000D, 0x3701, guid + "object")        // object: GUID dropped
                                .RawProp(0x0102, 0x3701, Le32(0))            // no value at all
                                .Bytes();
    TListStream s(list);
    TTnefPropertyReader* p = s.Props();

    ASSERT_TRUE(p->NextProperty());
    TAttachStringProperty text(p);
    text.Load();
    EXPECT_EQ(text.Value(), "a");

    // Moves to the next property, loads it into a buffer, returns the bytes.
    const auto load = [&](const std::function<void(QIODevice*)>& loadInto) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // This is EXPECT_TRUE because ASSERT_TRUE returns without a value, which does not compile
        // in a lambda that returns the bytes.
        EXPECT_TRUE(p->NextProperty());
        loadInto(&out);
        return out.data();
    };
    // The five data bytes come out as eight because this loader copies the value at its padded
    // length, while the attachment loader below writes exactly six bytes for "binary".
    EXPECT_EQ(load([&](QIODevice* d) { TMapiRtfCompressedProperty(p, d).Load(); }), QByteArray("rtf12\0\0\0", 8));
    EXPECT_EQ(load([&](QIODevice* d) { TAttachDataProperty(p, d).Load(); }), "binary");
    // The loader lives only inside the lambda, so its GUID has to be copied out before the check.
    QUuid seen;
    EXPECT_EQ(load([&](QIODevice* d) {
                  TAttachDataProperty loader(p, d);
                  loader.Load();
                  seen = loader.Guid();
              }),
              "object");
    EXPECT_EQ(seen, QUuid("{0000000b-0000-0000-c000-000000000046}"));
    // A value count of zero is not an error: Load finds no value and writes nothing.
    EXPECT_EQ(load([&](QIODevice* d) { TAttachDataProperty(p, d).Load(); }), "");
    EXPECT_FALSE(p->NextProperty());
    EXPECT_TRUE(s.AtMarker());
}

TEST(TnefProperty, AnObjectShorterThanItsGuidIsAnError)
{
    // Ten bytes, or twelve with padding, are both fewer than the 16 a GUID needs. The length is
    // checked before any output, so the device stays empty.
    TListStream s(TProps().Var(0x000D, 0x3701, QByteArray(10, 'g')).Bytes());
    ASSERT_TRUE(s.Props()->NextProperty());
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(ErrorOf([&] { TAttachDataProperty(s.Props(), &out).Load(); }), "Invalid attachment data length");
    EXPECT_TRUE(out.data().isEmpty());
}

TEST(TnefPropertyConsts, FixedIdentifiersAreUniqueAndNamedOnesAreNull)
{
    struct Row {
        TTnefPropertyId id;
        std::uint16_t raw;
        const char* name;
    };
    const Row rows[] = {
        {TTnefPropertyId::piAttachContentBase, 0x3711, "piAttachContentBase"},
        {TTnefPropertyId::piAttachContentId, 0x3712, "piAttachContentId"},
        {TTnefPropertyId::piAttachContentLocation, 0x3713, "piAttachContentLocation"},
        {TTnefPropertyId::piAttachData, 0x3701, "piAttachData"},
        {TTnefPropertyId::piAttachDisposition, 0x3716, "piAttachDisposition"},
        {TTnefPropertyId::piAttachFilename, 0x3704, "piAttachFilename"},
        {TTnefPropertyId::piAttachLongFilename, 0x3707, "piAttachLongFilename"},
        {TTnefPropertyId::piAttachMimeTag, 0x370E, "piAttachMimeTag"},
        {TTnefPropertyId::piBody, 0x1000, "piBody"},
        {TTnefPropertyId::piBodyHtml, 0x1013, "piBodyHtml"},
        {TTnefPropertyId::piDisplayName, 0x3001, "piDisplayName"},
        {TTnefPropertyId::piNull, 0x0000, "piNull"},
        {TTnefPropertyId::piRtfCompressed, 0x1009, "piRtfCompressed"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(TnefPropertyIdRaw(r.id), r.raw) << r.name;
        EXPECT_EQ(TnefPropertyIdFromRaw(r.raw), r.id) << r.name;
        EXPECT_EQ(TnefPropertyIdName(r.id), r.name);
        // Counts the enumerators with this raw identifier. It must be one, the row itself, or the
        // lookup from a raw number would be ambiguous. The cast relies on the enumerators running
        // from 0 to TnefPropertyIdCount() - 1. The piNull row also catches a second entry with raw
        // value 0.
        int sharing = 0;
        for (int i = 0; i < TnefPropertyIdCount(); ++i)
            if (TnefPropertyIdRaw(static_cast<TTnefPropertyId>(i)) == r.raw) ++sharing;
        EXPECT_EQ(sharing, 1) << r.name;
    }
    // Neither a number from the named range nor 0xFFFF has a fixed entry, so both map to piNull.
    EXPECT_EQ(TnefPropertyIdFromRaw(0x8005), TTnefPropertyId::piNull);
    EXPECT_EQ(TnefPropertyIdFromRaw(0xFFFF), TTnefPropertyId::piNull);
    EXPECT_EQ(TnefPropertyIdFromRaw(0x0002), TTnefPropertyId::piAlternateRecipientAllowed);
}
