// Extraction into a folder: what is written, under which names.
#include "tnef/TnefAttachmentParser.h"
#include "TnefTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tneftest;

namespace {
// Gives each test a fresh, empty folder and a way to decode a hand-built stream into it. Parse
// returns the error text, or an empty string when the decoder succeeds, and the test then compares
// Files or Names with what it expects to find on disk. Tests that need several folders, or a look
// at one folder between runs, make their own QTemporaryDir and call ParseInto directly.
class TnefParse : public ::testing::Test {
protected:
    // The folder is passed as a prefix with its closing slash, since the saved path is this text
    // followed by the file name.
    QString Folder() const { return FDir.path() + '/'; }
    // The default code page matters for 8-bit names in a stream that names no code page itself;
    // 1252 serves the tests that use plain ASCII names.
    QString Parse(const QByteArray& stream, int defaultCodePage = 1252)
    {
        return ParseInto(stream, Folder(), defaultCodePage);
    }
    // The result is a QMap, so its keys come sorted by character code, not in stream order.
    // Expected lists must follow that: "A1.TXT" and "Untitled.dat" come before "a.txt", because
    // capitals sort before small letters.
    QMap<QString, QByteArray> Files() const { return FolderFiles(FDir.path()); }
    QStringList Names() const { return Files().keys(); }

    // GoogleTest builds a new fixture object for each test, so this folder starts empty and is
    // removed with its contents when the test ends.
    QTemporaryDir FDir;
};
} // namespace

// Input that does not start as TNEF is refused before any file is created, so a wrong file leaves
// no trace in the folder.
TEST_F(TnefParse, NotTnefWritesNothing)
{
    EXPECT_EQ(Parse("From: someone\r\n\r\nhello"), "Invalid TNEF format");
    EXPECT_TRUE(Names().isEmpty());
}

TEST_F(TnefParse, MessageBodiesAreWrittenAsStored)
{
    // Three body forms in one property block, and a fourth property that must leave no file. The
    // RTF value is 8 + 3 = 11 bytes, so it is stored as 12 with one zero of padding.
    const QByteArray props = TProps()
                                 .String8(KPidBody, "plain")                              // 6 bytes, padded to 8
                                 .Var(0x0102, KPidBodyHtml, "<p>x</p>")                   // 8 bytes
                                 .Var(0x0102, KPidRtfCompressed, QByteArray("\x2d\0\0\0LZFu", 8) + "abc")
                                 .Fixed(0x0003, 0x0E21, Le32(1))
                                 .Bytes();
    EXPECT_EQ(Parse(TStream().Attr(1, KAttMapiProps, props).Bytes()), "");
    const auto files = Files();
    EXPECT_EQ(files.keys(), (QStringList{"Body.html", "Body.txt", "RtfCompressed.dat"}));
    // The body is not cut at its terminator: "plain" is 5 bytes, the zero makes 6 and the padding
    // 8. The HTML value fills its 8 bytes exactly and so gains nothing.
    EXPECT_EQ(files["Body.txt"], QByteArray("plain\0\0\0", 8));
    EXPECT_EQ(files["Body.html"], "<p>x</p>");
    EXPECT_EQ(files["RtfCompressed.dat"], QByteArray("\x2d\0\0\0LZFuabc\0", 12));
}

TEST_F(TnefParse, UnicodeBodyKeepsItsUtf16Bytes)
{
    // A Unicode body goes to the same Body.txt as an 8-bit one and is not converted. "hi" takes 4
    // bytes in UTF-16, the two-byte terminator makes 6 and the padding 8.
    EXPECT_EQ(Parse(TStream().Attr(1, KAttMapiProps, TProps().Unicode(KPidBody, "hi").Bytes()).Bytes()), "");
    EXPECT_EQ(Files()["Body.txt"], Padded(Utf16("hi") + QByteArray(2, '\0')));
}

TEST_F(TnefParse, BodyOfAnotherTypeIsAnErrorBeforeAnyFile)
{
    // The body property carries a number instead of text. The type is checked before the file is
    // created, so not even an empty Body.txt is left behind.
    const QByteArray props = TProps().Fixed(0x0003, KPidBody, Le32(5)).Bytes();
    EXPECT_EQ(Parse(TStream().Attr(1, KAttMapiProps, props).Bytes()), "Invalid tnef format for the message body");
    EXPECT_TRUE(Names().isEmpty());
}

// The name is chosen in a fixed order: long name, short name, title with ".dat" added, then
// Untitled.dat. A candidate is cleaned first and passed over if nothing usable is left, so "sub/"
// and ".." both fall through to "t.dat". The title gets its ".dat" even when it already ends in an
// extension: "report.pdf" becomes "report.pdf.dat".
TEST(TnefParseNames, AttachmentIsNamedFromItsLongNameShortNameOrTitle)
{
    struct Case {
        QString shortName, longName, title;
        QString saved;
    };
    const Case cases[] = {
        {"REPORT.PDF", "Quarterly report.pdf", "report.pdf", "Quarterly report.pdf"},
        {"REPORT.PDF", "", "report.pdf", "REPORT.PDF"},
        {"", "", "report.pdf", "report.pdf.dat"},
        {"", "", QString(), "Untitled.dat"},
        // Names from the stream lose every directory part.
        {"", "..\\..\\x.exe", "t", "x.exe"},
        {"", "../../x.exe", "t", "x.exe"},
        {"", "/etc/passwd", "t", "passwd"},
        {"", "C:evil.txt", "t", "evil.txt"},
        {"", "sub/", "t", "t.dat"},         // nothing left of the long name
        {"..", "..", "t", "t.dat"},
        {"", "", "../t", "t.dat"},
        // Nor any control character (bidirectional controls: below).
        {"A\nB.TXT", "", "t", "AB.TXT"},
        {"", "\t", "line\r\nbreak", "linebreak.dat"},
    };
    for (const Case& c : cases) {
        // Each case needs its own folder: several of them expect "t.dat" or "x.exe", and in a
        // shared folder the later ones would be numbered instead.
        QTemporaryDir dir;
        const QByteArray stream =
            TStream().Attachment(c.title, "DATA", NameProps(c.shortName, c.longName)).Bytes();
        EXPECT_EQ(ParseInto(stream, dir.path() + '/'), "");
        // Comparing the whole key list also shows that no temporary file stays behind beside the
        // named one.
        EXPECT_EQ(FolderFiles(dir.path()).keys(), QStringList{c.saved}) << c.longName.toStdString();
        EXPECT_EQ(FolderFiles(dir.path()).value(c.saved), "DATA");
        // Nothing next to the folder either.
        QDir parent(dir.path());
        // The parent is normally the system's temporary folder, so an x.exe already lying there
        // would fail this check too.
        parent.cdUp();
        EXPECT_FALSE(parent.exists("x.exe"));
    }
}

// A Unicode name loses its bidirectional controls: "invoice\u202Egpj.exe"
// would show as "invoiceexe.jpg"; a name of nothing else gives way to the next.
TEST_F(TnefParse, UnicodeNamesLoseTheirBidirectionalControls)
{
    // Both attachments have a Unicode long name. The second one consists of two direction marks,
    // is empty once they are removed, and so yields to the short name B.TXT.
    const QByteArray stream =
        TStream()
            .Attachment("t1", "ONE", TProps().Unicode(KPidAttachLongFilename, QStringLiteral("invoice\u202Egpj.exe")).Bytes())
            .Attachment("t2", "TWO", TProps().String8(KPidAttachFilename, "B.TXT").Unicode(KPidAttachLongFilename, QStringLiteral("\u2066\u200F")).Bytes())
            .Bytes();
    EXPECT_EQ(Parse(stream), "");
    EXPECT_EQ(Files(), (QMap<QString, QByteArray>{{"invoicegpj.exe", "ONE"}, {"B.TXT", "TWO"}}));
}

// The first attachment gets its long name. When that is taken, the number goes between the stem
// and the extension of the short name, starting at 1, so the second becomes A1.TXT and the third
// A2.TXT. The bare A.TXT is not used.
TEST_F(TnefParse, EqualNamesAreNumberedFromTheShortName)
{
    const QByteArray stream = TStream()
                                  .Attachment("a", "one", NameProps("A.TXT", "a.txt"))
                                  .Attachment("a", "two", NameProps("A.TXT", "a.txt"))
                                  .Attachment("a", "three", NameProps("A.TXT", "a.txt"))
                                  .Bytes();
    EXPECT_EQ(Parse(stream), "");
    const auto files = Files();
    EXPECT_EQ(files.keys(), (QStringList{"A1.TXT", "A2.TXT", "a.txt"}));
    EXPECT_EQ(files["a.txt"], "one");
    EXPECT_EQ(files["A1.TXT"], "two");
    EXPECT_EQ(files["A2.TXT"], "three");
}

TEST_F(TnefParse, UnnamedDataKeepsItsTemporaryName)
{
    // The second attachment's data goes to "1" (the temporary name is taken
    // and there is no short name to number) until its names arrive.
    const QByteArray stream = TStream()
                                  .Attachment(QString(), "first", QByteArray())
                                  .Attachment(QString(), "second", NameProps("", "named.bin"))
                                  .Attachment(QString(), "third", QByteArray())
                                  .Bytes();
    EXPECT_EQ(Parse(stream), "");
    const auto files = Files();
    // The first attachment never gets a name and keeps Untitled.dat. The second moves from "1" to
    // named.bin, which frees "1" for the third, and that one stays there because it has no name
    // either.
    EXPECT_EQ(files.keys(), (QStringList{"1", "Untitled.dat", "named.bin"}));
    EXPECT_EQ(files["Untitled.dat"], "first");
    EXPECT_EQ(files["named.bin"], "second");
    EXPECT_EQ(files["1"], "third");
}

// Pins the result when a message body follows the last attachment: the attachment's names are
// applied to the body, which lands in doc.txt, while the attachment's own data stays in
// Untitled.dat. The body keeps its padding as usual, so "b" is stored as 4 bytes.
TEST_F(TnefParse, ABodyAfterTheLastAttachmentTakesItsName)
{
    const QByteArray stream = TStream()
                                  .Attachment("t", "data", NameProps("", "doc.txt"))
                                  .Attr(1, KAttMapiProps, TProps().String8(KPidBody, "b").Bytes())
                                  .Bytes();
    EXPECT_EQ(Parse(stream), "");
    const auto files = Files();
    EXPECT_EQ(files.keys(), (QStringList{"Untitled.dat", "doc.txt"}));
    EXPECT_EQ(files["doc.txt"], QByteArray("b\0\0\0", 4));
    EXPECT_EQ(files["Untitled.dat"], "data");
}

// Names read for an attachment that brings no data stay pending and go to the next data that
// arrives. The second attachment is therefore saved as early.txt and not as "late.dat".
TEST_F(TnefParse, NamesOfAnAttachmentWithoutDataCarryOver)
{
    const QByteArray stream = TStream()
                                  .Attachment("x", QByteArray(), NameProps("EARLY.TXT", "early.txt"))
                                  .Attachment("late", "data", QByteArray())
                                  .Bytes();
    EXPECT_EQ(Parse(stream), "");
    EXPECT_EQ(Files().keys(), QStringList{"early.txt"});
}

TEST_F(TnefParse, AttachDataPropertyIsSavedExactly)
{
    // These 16 bytes stand in front of an object value and must be missing from the saved file, so
    // o.msg holds just "MSG".
    const QByteArray guid = QByteArray::fromHex("0b00000000000000c000000000000046");
    const QByteArray stream =
        TStream()
            .Attachment("bin", QByteArray(), TProps().Var(0x0102, KPidAttachData, "12345").String8(KPidAttachLongFilename, "b.bin").Bytes())
            .Attachment("obj", QByteArray(), TProps().Var(0x000D, KPidAttachData, guid + "MSG").String8(KPidAttachLongFilename, "o.msg").Bytes())
            .Bytes();
    EXPECT_EQ(Parse(stream), "");
    const auto files = Files();
    EXPECT_EQ(files.keys(), (QStringList{"b.bin", "o.msg"}));
    // Attachment data held in a property is written at its stated length, without padding: 5 bytes
    // here, where a body of that size would be saved as 8.
    EXPECT_EQ(files["b.bin"], "12345");
    EXPECT_EQ(files["o.msg"], "MSG");
}

TEST_F(TnefParse, OtherNamePropertiesMustBeText)
{
    // The type of a property is checked even if it does not choose the file name. The data was
    // written before the properties were read, so it stays in the folder under its temporary name.
    const QByteArray props = TProps().Fixed(0x0003, KPidAttachMimeTag, Le32(1)).Bytes();
    EXPECT_EQ(Parse(TStream().Attachment("t", "d", props).Bytes()), "Invalid property value");
    EXPECT_EQ(Names(), QStringList{"Untitled.dat"});
}

TEST_F(TnefParse, FailureKeepsWhatWasWrittenSoFar)
{
    // The second attachment's names carry a checksum that is one too high, so they are refused and
    // never applied. Its data is already on disk and stays as Untitled.dat, while the first
    // attachment was named earlier and keeps first.txt.
    QByteArray badProps = NameProps("", "second.txt");
    const QByteArray stream = TStream()
                                  .Attachment("t", "first", NameProps("", "first.txt"))
                                  .Attachment("t", "second", QByteArray())
                                  .Attr(2, KAttAttachment, badProps, Checksum(badProps) + 1)
                                  .Bytes();
    EXPECT_EQ(Parse(stream), "Invalid checksum");
    const auto files = Files();
    EXPECT_EQ(files.keys(), (QStringList{"Untitled.dat", "first.txt"}));
    EXPECT_EQ(files["Untitled.dat"], "second");
}

TEST_F(TnefParse, TruncatedDataKeepsTheWholeChunksCopied)
{
    // 10000 bytes are two whole chunks of 4096 and a rest of 1808. The cut below takes off the 2
    // checksum bytes and 100 bytes of data, which leaves 9900. The two whole chunks, 8192 bytes,
    // are written, and the 1708 bytes of the incomplete third are not.
    const QByteArray data(10000, 'z');
    const QByteArray full = TStream().Attachment("t", data, QByteArray()).Bytes();
    // Cut inside the third 4096-byte chunk.
    EXPECT_EQ(Parse(full.left(full.size() - 2 - 100)), "Invalid Stream");
    EXPECT_EQ(Files().value("Untitled.dat"), data.left(8192));
}

TEST_F(TnefParse, EightBitNamesUseTheStreamsCodePageOrTheDefault)
{
    const QByteArray sjisName = QByteArray::fromHex("8e9197bf") + ".txt"; // 資料.txt
    const QByteArray props = TProps().String8(KPidAttachLongFilename, sjisName).Bytes();
    {
        // The stream names no code page, so the caller's default of 932 decodes the name.
        QTemporaryDir dir;
        EXPECT_EQ(ParseInto(TStream().Attachment("t", "d", props).Bytes(), dir.path() + '/', 932), "");
        EXPECT_EQ(FolderFiles(dir.path()).keys(), QStringList{QString::fromUtf8("資料.txt")});
    }
    {
        QTemporaryDir dir;
        // Now the stream names 932 itself, in the first four bytes of the attribute, and that wins
        // over the caller's 1252.
        const QByteArray stream =
            TStream().Attr(1, KAttOemCodepage, Le32(932) + Le32(0)).Attachment("t", "d", props).Bytes();
        EXPECT_EQ(ParseInto(stream, dir.path() + '/', 1252), "");
        EXPECT_EQ(FolderFiles(dir.path()).keys(), QStringList{QString::fromUtf8("資料.txt")});
    }
}

TEST_F(TnefParse, ExistingFilesAreNeverOverwrittenNorLinksFollowed)
{
    // A file of the same name is in the folder before the parse. It must keep its content, and the
    // new attachment must take the numbered short name A1.TXT as it would after an earlier
    // attachment.
    QFile existing(Folder() + "a.txt");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    QTemporaryDir outside;
    // A dangling link named like the file the parser asks for first.
    ASSERT_TRUE(QFile::link(outside.path() + "/escaped", Folder() + "Untitled.dat"));

    EXPECT_EQ(Parse(TStream().Attachment("t", "new", NameProps("A.TXT", "a.txt")).Bytes()), "");
    EXPECT_EQ(ReadFile(Folder() + "a.txt"), "keep");
    EXPECT_EQ(ReadFile(Folder() + "A1.TXT"), "new");
    // The link's target did not exist before, so if the file were there now, the decoder would
    // have written through the link and out of its folder. A plain existence test on the link
    // would not notice it, since that follows the link and reports false when the target is
    // missing.
    EXPECT_FALSE(QFile::exists(outside.path() + "/escaped"));
}

// Uses the naming class without a parser. With no file saved yet, a rename has nothing to move and
// must not use up the names, which may still be needed for data that comes later. The generated
// path is the folder prefix plus the name passed in.
TEST(TnefAttachmentInfo, RenameWithoutASavedFileKeepsTheNames)
{
    QTemporaryDir dir;
    TAttachmentInfo info(dir.path() + '/');
    info.SetLongFileName("kept.txt");
    info.RenameSavedAttachment();
    EXPECT_EQ(info.LongFileName(), "kept.txt");
    EXPECT_EQ(info.GenerateSaveToFileName("Body.txt"), dir.path() + "/Body.txt");
}

TEST(TnefParseNumbering, EqualNamesAreNumberedAsCountingFromOneWould)
{
    struct Attachment {
        QString shortName, longName;
    };
    struct Case {
        const char* what;
        // Written with the content "old" and expected unchanged after the parse.
        QStringList existing;              // files in the folder before the parse
        QVector<Attachment> attachments;   // data of attachment i is "i"
        QMap<QString, QByteArray> files;   // the stream's files afterwards
    };
    // Each short name has its own count, and numbers already taken are skipped: with A1 and A3 in
    // the folder the repeats become A2, A4 and A5. A name such as ".profile" serves as both stem
    // and extension, hence ".profile1.profile". In the last case the third attachment sits in "1"
    // when x.bin turns out to be taken; its own file still holds "1", so it moves to "2", and the
    // fourth then takes the freed "1".
    const Case cases[] = {
        {"two names in turn", {},
         {{"A.TXT", "a.txt"}, {"B.TXT", "b.txt"}, {"A.TXT", "a.txt"}, {"B.TXT", "b.txt"}, {"A.TXT", "a.txt"}},
         {{"a.txt", "0"}, {"b.txt", "1"}, {"A1.TXT", "2"}, {"B1.TXT", "3"}, {"A2.TXT", "4"}}},
        {"numbers already taken in the folder", {"A1.TXT", "A3.TXT"},
         {{"A.TXT", "a.txt"}, {"A.TXT", "a.txt"}, {"A.TXT", "a.txt"}, {"A.TXT", "a.txt"}},
         {{"a.txt", "0"}, {"A2.TXT", "1"}, {"A4.TXT", "2"}, {"A5.TXT", "3"}}},
        {"no extension, and a name that is all extension", {},
         {{"README", ""}, {"README", ""}, {"README", ""}, {".profile", ""}, {".profile", ""}},
         {{"README", "0"}, {"README1", "1"}, {"README2", "2"}, {".profile", "3"}, {".profile1.profile", "4"}}},
        // The data goes to "1" while Untitled.dat is taken; the rename empties
        // "1" again, and the next temporary file takes it once more.
        {"a number given back by a rename", {},
         {{"", ""}, {"", "x.bin"}, {"", "x.bin"}, {"", ""}},
         {{"Untitled.dat", "0"}, {"x.bin", "1"}, {"2", "2"}, {"1", "3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        for (const QString& name : c.existing) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        TStream stream;
        for (int i = 0; i < c.attachments.size(); ++i) {
            const Attachment& a = c.attachments[i];
            // An attachment without names gets an empty property block here, not a block with two
            // empty names.
            const QByteArray props = a.shortName.isEmpty() && a.longName.isEmpty() ? QByteArray() : NameProps(a.shortName, a.longName);
            // The data is the attachment's index, so the file contents show which attachment ended
            // up under which name.
            stream.Attachment(QString(), QByteArray::number(i), props);
        }
        EXPECT_EQ(ParseInto(stream.Bytes(), dir.path() + '/'), "");
        QMap<QString, QByteArray> expected = c.files;
        // The earlier files are part of the expected folder, so an overwritten file, a missing one
        // or an extra one fails the comparison.
        for (const QString& name : c.existing) expected.insert(name, "old");
        EXPECT_EQ(FolderFiles(dir.path()), expected);
    }
}

TEST(TnefParseNumbering, ManyEqualNamesStopAtTheFileCap)
{
    // A crafted stream: 20,000 attachments, all a.txt. Numbered in one pass;
    // the files up to the cap stay, each named, and the error says why the
    // rest is missing.
    TStream stream;
    const QByteArray props = NameProps("A.TXT", "a.txt");
    for (int i = 0; i < 20000; ++i) stream.Attachment(QString(), QByteArray::number(i), props);

    QTemporaryDir dir;
    EXPECT_EQ(ParseInto(stream.Bytes(), dir.path() + '/'), TnefFileLimitText(kTnefDefaultMaxFiles));
    // Pins the default, because the counts and names below are written out for 10000: a.txt plus
    // A1.TXT to A9999.TXT.
    EXPECT_EQ(kTnefDefaultMaxFiles, 10000);
    const auto files = FolderFiles(dir.path());
    EXPECT_EQ(files.size(), 10000);
    EXPECT_EQ(files.value("a.txt"), "0");
    EXPECT_EQ(files.value("A1.TXT"), "1");
    EXPECT_EQ(files.value("A9999.TXT"), "9999");
    // The cap stops the parse before the next attachment gets a temporary file, and the last one
    // allowed has already been renamed.
    EXPECT_FALSE(files.contains("Untitled.dat"));
    EXPECT_FALSE(files.contains("A10000.TXT"));

    // A smaller cap from the settings counts bodies too.
    QTemporaryDir small;
    // One body and two attachments against a cap of 2: Body.txt and a.txt use it up, so the
    // attachment with "y" is refused.
    const QByteArray withBody =
        TStream().Attr(1, KAttMapiProps, TProps().String8(KPidBody, "b").Bytes()).Attachment("t", "x", props).Attachment("t", "y", props).Bytes();
    QBuffer source;
    source.setData(withBody);
    source.open(QIODevice::ReadOnly);
    // The parser is built directly because the second argument, the cap, has to be set here.
    TTnefAttachmentParser parser(1252, 2);
    EXPECT_EQ(ErrorOf([&] { parser.Parse(&source, small.path() + '/'); }), TnefFileLimitText(2));
    EXPECT_EQ(FolderFiles(small.path()).keys(), (QStringList{"Body.txt", "a.txt"}));
    EXPECT_TRUE(TnefFileLimitText(2).contains(QStringLiteral("上限")));
}

TEST(TnefParseDamage, AttachmentsReadWholeBeforeTheDamageAreNamed)
{
    // The streams below are whole up to a known point and damaged after it. Attachments that were
    // complete before the damage must still get their real names, although the parse ends with an
    // error.
    const QByteArray first = TStream().Attachment("t", "first", NameProps("", "first.txt")).Bytes();
    const QByteArray twoWhole = TStream().Attachment("t", "first", NameProps("", "first.txt")).Attachment("t", "second", NameProps("", "second.txt")).Bytes();
    // Names before data: the data's own cut decides.
    const QByteArray namesFirst =
        TStream().Attr(2, KAttRenderData, QByteArray(14, '\x01')).Attr(2, KAttAttachment, NameProps("", "late.txt")).Attr(2, KAttData, "whole").Bytes();
    struct Case {
        const char* what;
        QByteArray stream;
        QString error;
        QMap<QString, QByteArray> files;
    };
    // A byte of 0, 13 or 7 is no attribute level, while 2 is one and makes the parser ask for
    // more, hence the different errors. mid(6, 9) skips the 6-byte stream header and keeps the
    // level, identifier and length of an attribute without its data. Cutting 4 bytes from
    // namesFirst removes the checksum and the last two letters of "whole": the file has been
    // created by then but stays empty and unnamed. The texts are compared exactly, including
    // "Stream" against "stream".
    const Case cases[] = {
        {"two bytes of garbage after the last attachment", twoWhole + QByteArray(2, '\0'), "Invalid attribute level",
         {{"first.txt", "first"}, {"second.txt", "second"}}},
        {"a CR LF after the only attachment", first + "\r\n", "Invalid attribute level", {{"first.txt", "first"}}},
        {"a level byte and nothing more", first + "\x02", "Invalid Stream", {{"first.txt", "first"}}},
        {"a next attribute cut short", first + TStream().Attr(2, KAttRenderData, QByteArray(14, '\x01')).Bytes().mid(6, 9),
         "Invalid stream", {{"first.txt", "first"}}},
        {"data after its names, whole, then garbage", namesFirst + "\x07", "Invalid attribute level", {{"late.txt", "whole"}}},
        // The short value is refused before a byte of it is copied.
        {"data after its names, cut", namesFirst.left(namesFirst.size() - 4), "Invalid Stream", {{"Untitled.dat", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        EXPECT_EQ(ParseInto(c.stream, dir.path() + '/'), c.error);
        EXPECT_EQ(FolderFiles(dir.path()), c.files);
    }
}
