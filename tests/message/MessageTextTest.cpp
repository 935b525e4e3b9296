// The reader's text helpers: month names, file names, charsets, dates.
#include "message/CurrentMessage.h"
#include "message/MailReader.h"
#include "core/FileNames.h"
#include "message/MessageText.h"
#include "message/TnefViewer.h"

#include <gtest/gtest.h>

TEST(MonthNumberFromName, FirstContainedNameWins)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Jan", "01"}, {"january", "01"}, {"FEB", "02"}, {"March", "03"}, {"Apr", "04"},
        {"May", "05"}, {"June", "06"}, {"Jul", "07"}, {"Aug.", "08"}, {"Sept", "09"},
        {"Oct", "10"}, {"Nov", "11"}, {"December", "12"},
        // Tested in order: a token holding two names gives the earlier month.
        {"DecJan", "01"}, {"xMarx", "03"},
        {"Foo", "0"}, {"", "0"}, {"12", "0"},
    };
    for (const auto& [token, number] : cases) EXPECT_EQ(MonthNumberFromName(token), number) << token;
}

// Slashes become "_"; control characters and the bidirectional controls,
// which make a name read as another, are dropped. What is left of a name
// is the same however often it is cleaned, so a cleaned file name finds
// itself again; the scratch folder's path keeps the name inside it.
TEST(CleanFileName, ReplacesSlashesAndDropsWhatChangesHowANameReads)
{
    const struct {
        QString name, clean;
    } cases[] = {
        {"a/b/../c.txt", "a_b_.._c.txt"},
        {"plain.pdf", "plain.pdf"},
        {"a\\b", "a\\b"},
        {QStringLiteral("invoice\u202Egpj.exe"), "invoicegpj.exe"},   // shown as "invoiceexe.jpg"
        {QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De.txt"), "abcde.txt"},
        {QStringLiteral("\u2066x\u2067y\u2068z\u2069.txt"), "xyz.txt"},
        {QStringLiteral("\u200Eleft\u200Fright\u061C.txt"), "leftright.txt"},
        {"two\nlines\r.txt", "twolines.txt"},
        {QString("nul") + QChar(0) + "tab\tbell\a.txt", "nultabbell.txt"},
        {QStringLiteral("del\u007F c1\u0085\u009F sep\u2028\u2029.txt"), "del c1 sep.txt"},
        {QStringLiteral("見積書（最終）.xlsx"), QStringLiteral("見積書（最終）.xlsx")},
        {QStringLiteral("عربي.pdf"), QStringLiteral("عربي.pdf")},  // right-to-left text itself stays
        {QStringLiteral("\u202E"), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CleanFileName(c.name), c.clean) << c.name.toStdString();
        EXPECT_EQ(CleanFileName(c.clean), c.clean) << c.name.toStdString();
    }
    EXPECT_EQ(ScratchPath("/tmp/s", QStringLiteral("x\u202Ey/..\\z")), "/tmp/s/xy_.._z");
    EXPECT_EQ(ScratchPath("/tmp/s", QStringLiteral("\u202E..")), "/tmp/s/_..");
    EXPECT_EQ(ScratchPath("/tmp/s", QStringLiteral("\n")), "/tmp/s/_");
}

TEST(JisToUnicode, DecodesAndRefusesMalformedInput)
{
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray::fromBase64("GyRCPHVJVRsoQg=="), QStringLiteral("受付")},
        {"\x1B$B$3$s$K$A$O\x1B(B abc", QStringLiteral("こんにちは abc")},
        {"\x1B$@$\"\x1B(J!", QStringLiteral("あ!")},         // old JIS escape, JIS Roman
        {"\x1B(I123\x1B(B", QStringLiteral("ｱｲｳ")},          // half-width katakana
        {"\x1B$B-!\x1B(B", QStringLiteral("①")},              // vendor row used by Japanese mailers
        {"plain ascii", QStringLiteral("plain ascii")},
        {"", QString()},
        {"\x1B$B<u\xC9\xD5\x1B(B", QString()},                // 8-bit bytes: not ISO-2022-JP
        {"\x1B$B<", QString()},                                // kanji cut in half
        {"\x1B$Zxx", QString()},                               // unknown escape
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(JisToUnicode(bytes), text) << bytes.toHex().constData();
}

TEST(DecodeCharset, DecodesDeclaredAndGuessesTheRest)
{
    const QString ja = QStringLiteral("日本語のテキスト①");
    const struct {
        QByteArray bytes, charset;
        QString text;
    } cases[] = {
        {ja.toUtf8(), "utf-8", ja},
        {QByteArray::fromHex("93fa967b8cea82cc8365834c8358836787408740"), "Shift_JIS", ja + QStringLiteral("①")},
        {QByteArray::fromHex("c6fccbdcb8eca4cea5c6a5ada5b9a5c8ada1"), "\"EUC-JP\"", ja},
        {"\x1B$BF|K\\8l$N%F%-%9%H-!\x1B(B", "iso-2022-jp", ja},
        // Labelled ISO-2022-JP but sent as Shift_JIS: the CP932 reading still shows it.
        {QByteArray::fromHex("93fa967b8cea"), "ISO-2022-JP", QStringLiteral("日本語")},
        {"caf\xE9 \x80", "iso-8859-1", QStringLiteral("café €")},
        {"\xC0\xEB\xE5", "windows-1251", QStringLiteral("Але")},
        {"\xD0\xD2\xC9", "koi8-r", QStringLiteral("при")},
        // No or unknown charset: UTF-8 when valid, then the Japanese encodings.
        {ja.toUtf8(), "", ja},
        {QByteArray::fromHex("93fa967b8cea"), "x-no-such-charset", QStringLiteral("日本語")},
        {"caf\xE9", "", QStringLiteral("café")},
        {"\x1B$B<uIU\x1B(B", "us-ascii", QStringLiteral("受付")},
        // Broken UTF-8 stays readable around the damage.
        {"ok\xFF" "ok", "utf-8", QStringLiteral("ok\uFFFDok")},
        {"", "utf-8", QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeCharset(c.bytes, c.charset), c.text) << c.charset.constData();
}

TEST(SplitLines, SplitsAtEveryLineBreakKind)
{
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\n"), QStringList{"a"});
    EXPECT_EQ(SplitLines("a\n\n"), (QStringList{"a", ""}));
    EXPECT_EQ(SplitLines(""), QStringList{});
}

TEST(MessageDate, FormatsAndFallsBackToApparentlyTo)
{
    EXPECT_EQ(FormatMessageDate(2023, 1, 2, 12, 34, 56), "2023/01/02 12:34:56");
    EXPECT_EQ(FormatMessageDate(2023, 1, 2, 0, 0, 0), "2023/01/02");
    EXPECT_EQ(FormatMessageDate(2023, 1, 2, 0, 0, 1), "2023/01/02 00:00:01");

    const std::pair<const char*, const char*> cases[] = {
        {"a@b.jp via 1.2.3.4; Tue, 7 Feb 2023 08:09:10 +0000", "2023/02/07 08:09:10"},
        {"Tue, 07 February 2023 08:09:10", "2023/02/07 08:09:10"},  // zone never applied
        {"x; y; Sun, 1 Jan 2023 00:00:00 +0900", "2023/01/01"},
        {"a@b.jp; Tue, 7 Foo 2023 08:09:10 +0000", ""},
        {"a@b.jp; Tue, 7 Feb 2023", ""},                   // four words
        {"a@b.jp; Tue,  7 Feb 2023 08:09:10", ""},         // double space shifts the words
        {"a@b.jp; Tue, 31 Feb 2023 08:09:10 +0000", ""},
        {"a@b.jp; Tue, 7 Feb 2023 25:09:10 +0000", ""},
        {"", ""},
    };
    for (const auto& [value, date] : cases) EXPECT_EQ(DateFromApparentlyTo(value), date) << value;
}

TEST(FileTypeCode, FromTheExtensionCaseIgnored)
{
    EXPECT_EQ(FileTypeCode("/x/a.eml"), "1");
    EXPECT_EQ(FileTypeCode("/x/A.EML"), "1");
    EXPECT_EQ(FileTypeCode("/x/b.Msg"), "2");
    EXPECT_EQ(FileTypeCode("/x/c.txt"), "0");
    EXPECT_EQ(FileTypeCode("/x.eml/c"), "0");
}

TEST(RawLines, KeepsLinesWithoutTheirBreaks)
{
    TRawLines raw;
    raw.setBytes("From: a\r\nSubject: \xE5\x8F\x97\xE4\xBB\x98\n\nbody");
    ASSERT_EQ(raw.count(), 4);
    EXPECT_EQ(raw.line(0), "From: a");
    EXPECT_EQ(raw.line(1), QStringLiteral("Subject: 受付"));
    EXPECT_EQ(raw.line(2), "");
    EXPECT_EQ(raw.line(3), "body");
    EXPECT_EQ(raw.line(4), "");
    raw.setBytes("one\ntwo\n");
    EXPECT_EQ(raw.lines(), (QStringList{"one", "two"}));
    raw.setLines({"x", "", "y"});
    EXPECT_EQ(raw.text(), "x\r\n\r\ny");
    raw.clear();
    EXPECT_TRUE(raw.isEmpty());
}
