/*
 * Checks how a typed address line is split into address, name and charset, how text is brought
 * into the form ISO-2022-JP needs, which addresses count as valid, and how address lists are
 * stored. The pure text functions run from tables, one test per row, with the expected result
 * beside the input. The list tests go through real files in a temporary folder and compare raw
 * bytes as well as loaded lines, so both the format on disk and the reader's tolerance are fixed.
 */
#include "QStringPrint.h"
#include "sender/AddressLine.h"
#include "sender/AddressListFile.h"
#include "sender/JisNormalise.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The texts are UTF-8 literals that the test body decodes; the undecoded line is also what a
// failure prints.
struct TLineCase {
    const char* line;
    const char* address;
    const char* name;
    // Empty when the line carries no charset symbol such as >J or >U.
    const char* charset;
};

class ParseAddressLineTest : public ::testing::TestWithParam<TLineCase> {};

TEST_P(ParseAddressLineTest, GivesAddressNameAndCharset)
{
    const TLineCase& c = GetParam();
    const TAddressLine r = ParseAddressLine(QString::fromUtf8(c.line));
    EXPECT_EQ(r.address, QString::fromUtf8(c.address)) << c.line;
    EXPECT_EQ(r.name, QString::fromUtf8(c.name)) << c.line;
    EXPECT_EQ(r.charset, QString::fromUtf8(c.charset)) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, ParseAddressLineTest,
    ::testing::Values(
        TLineCase{"\"山田 太郎\" <taro@example.jp>>J", "taro@example.jp", "山田 太郎", "ISO-2022-JP"},
        // a blank before the symbol makes it an item of its own: the address is then empty
        TLineCase{"\"山田 太郎\" <taro@example.jp> >J", "", "山田 太郎<taro@example.jp>", "ISO-2022-JP"},
        TLineCase{"”山田 太郎” <taro@example.jp>>J", "taro@example.jp", "山田 太郎", "ISO-2022-JP"},
        TLineCase{"\"山田 太郎\" <taro@example.jp>>j", "taro@example.jp", "山田 太郎", "ISO-2022-JP"},
        TLineCase{"\"山田 太郎\" <taro@example.jp>>U", "taro@example.jp", "山田 太郎", "UTF-8"},
        TLineCase{"taro@example.jp", "taro@example.jp", "", ""},
        TLineCase{"  taro@example.jp  ", "taro@example.jp", "", ""},
        TLineCase{"Taro Yamada <taro@example.jp>", "taro@example.jp", "TaroYamada", ""},
        TLineCase{"\"O'Brien\" <ob@example.com>", "ob@example.com", "OBrien", ""},
        TLineCase{"山田様　＜taro@example.jp＞", "山田様　taro@example.jp", "", ""},
        TLineCase{"山田 ＜taro@example.jp＞", "taro@example.jp", "山田", ""},
        TLineCase{"a@example.jp>U>J", "a@example.jpJ", "", "UTF-8"},
        TLineCase{"\"Sato, Ken\",ken@example.com", "ken@example.com", "Sato, Ken", ""},
        TLineCase{"\"say \"\"hi\"\"\" hi@example.com", "hi@example.com", "say \"hi\"", ""},
        TLineCase{"ken@example.com,", "", "ken@example.com", ""},
        TLineCase{"[ken@example.com]; (x)", "x", "[ken@example.com];", ""},
        TLineCase{"", "", "", ""}));

// Found by fuzzing: a NUL made the splitter stand still.
TEST(ParseAddressLineNul, EndsTheLine)
{
    // The NUL is added as a QChar because a C string would end there. Were the text behind it
    // still read, "rest" would be the last item and so become the address.
    const QString line = QStringLiteral("Ken ken@example.com") + QChar(0) + QStringLiteral(" rest");
    const TAddressLine r = ParseAddressLine(line);
    EXPECT_EQ(r.address, "ken@example.com");
    EXPECT_EQ(r.name, "Ken");
}

// UTF-16 units rather than UTF-8, since some rows hold unpaired surrogates, which UTF-8 cannot
// express.
struct TJisCase {
    std::u16string in;
    std::u16string out;
};

// Each function has a fixture class of its own because a table is bound to a class; with a shared
// one, every row would run through both functions.
class NormaliseForJisTest : public ::testing::TestWithParam<TJisCase> {};
class WidenHalfwidthKanaTest : public ::testing::TestWithParam<TJisCase> {};

TEST_P(WidenHalfwidthKanaTest, MakesThemFullWidth)
{
    const TJisCase& c = GetParam();
    EXPECT_EQ(WidenHalfwidthKana(QString::fromStdU16String(c.in)).toStdU16String(), c.out);
}

TEST_P(NormaliseForJisTest, ReplacesByTheJisForm)
{
    const TJisCase& c = GetParam();
    const QString in = QString::fromStdU16String(c.in);
    EXPECT_EQ(NormaliseForJis(in).toStdU16String(), c.out);
}

// Characters above U+FFFF are written as two units. A unit without its partner is dropped: in D842
// D842 DF9F the first goes, and the remaining pair becomes 53F1. The literal before "b" is split
// because a hex escape would otherwise swallow the b as a further digit.
INSTANTIATE_TEST_SUITE_P(
    Tables, NormaliseForJisTest,
    ::testing::Values(TJisCase{u"", u""}, TJisCase{u"\uFF5E\uFF0D\u2014", u"\u301C\u2212\u2015"},
                      TJisCase{u"\u203E\u2225\uFFE0\uFFE1\uFFE2", u"\uFFE3\u2016\u00A2\u00A3\u00AC"},
                      TJisCase{u"\u525D\u5861\u9830", u"\u5265\u586B\u982C"},
                      TJisCase{u"\xD842\xDF9F", u"\u53F1"},            // 𠮟 becomes 叱: shorter
                      TJisCase{u"a\xD842", u"a"},                      // unpaired high at the end
                      TJisCase{u"a\xDC00" u"b", u"ab"},                // unpaired low
                      TJisCase{u"\xD83D\xDE00", u"\xD83D\xDE00"},      // U+1F600 unchanged
                      TJisCase{u"\xD842\xD842\xDF9F", u"\u53F1"},      // a high before a pair
                      TJisCase{u"ABC abc ＡＢＣ 漢字〜", u"ABC abc ＡＢＣ 漢字〜"}));

// Half-width katakana for ISO-2022-JP: full-width, a voiced or semi-voiced
// mark joined where JIS X 0208 has the joined kana, kept as its own
// full-width mark where it has none; nothing else is touched.
INSTANTIATE_TEST_SUITE_P(Kana, WidenHalfwidthKanaTest,
                         ::testing::Values(TJisCase{u"ｶﾞｰﾃﾞﾝ", u"ガーデン"}, TJisCase{u"ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ", u"パピプペポ"},
                                           TJisCase{u"ｳﾞｧｲｵﾘﾝ", u"ヴァイオリン"}, TJisCase{u"ｯﾞ", u"ッ゛"},
                                           TJisCase{u"ﾜﾞｦﾞｱﾟ", u"ワ゛ヲ゛ア゜"}, TJisCase{u"ﾞｶ", u"゛カ"},
                                           TJisCase{u"｡｢ｱｲｳ｣､･ｰ", u"。「アイウ」、・ー"}, TJisCase{u"ﾝ", u"ン"},
                                           TJisCase{u"ｶﾟ", u"カ゜"}, TJisCase{u"ABC ＡＢＣ カ", u"ABC ＡＢＣ カ"}));

// The address grammar the pre-flight holds every row to.
TEST(MailboxAddress, GrammarOfWhatAServerTakes)
{
    // A quoted local part may hold a blank, and a domain needs no dot, as user@localhost shows.
    for (const char* good : {"a@example.jp", "first.last+tag@sub.example.co.jp", "o'brien@example.com", "\"a b\"@example.jp",
                             "user@localhost", "x_y-z@a-b.example"})
        EXPECT_TRUE(IsMailboxAddress(QString::fromUtf8(good))) << good;
    // Letters outside ASCII are refused on both sides of the @, full-width Latin ones included,
    // and so are two addresses in one row.
    for (const char* bad : {"", "example.jp", "@example.jp", "a@", "a@@example.jp", "a b@example.jp", "a..b@example.jp",
                            ".a@example.jp", "a@-example.jp", "a@example..jp", "ｙａｍａｄａ@example.jp", "山田@example.jp",
                            "a@例え.jp", "a@example.jp,b@example.jp"})
        EXPECT_FALSE(IsMailboxAddress(QString::fromUtf8(bad))) << bad;
    // 65 letters are one more than the limit.
    EXPECT_FALSE(IsMailboxAddress(QString(65, u'a') + "@example.jp")) << "a local part longer than 64";
}

TEST(AddressListFile, ReadsWithOrWithoutMarkAndWritesMarkAndCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    ASSERT_TRUE(SaveAddressListFile(path, {QStringLiteral("山田 <a@example.jp>"), QStringLiteral("b@example.jp")}));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Opened without the Text flag, so the bytes are compared as stored: the mark EF BB BF first,
    // and CR LF after the last line too.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("山田 <a@example.jp>").toUtf8() + "\r\nb@example.jp\r\n");
    // Needed because the same QFile is opened again below, and open fails on a file that is
    // already open.
    f.close();

    QStringList lines;
    ASSERT_EQ(LoadAddressListFile(path, &lines), TListFileResult::Ok);
    // The mark and the line ends are gone, and the final CR LF has not produced an empty third
    // line.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("山田 <a@example.jp>"), QStringLiteral("b@example.jp")}));

    // WriteOnly truncates, so nothing of the saved list is left.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("c@example.jp\n\nd@example.jp");
    f.close();
    ASSERT_EQ(LoadAddressListFile(path, &lines), TListFileResult::Ok);
    // No mark, bare line feeds and an unfinished last line are accepted, and the blank line stays
    // as an empty entry. The two lines loaded before are replaced, not added to.
    EXPECT_EQ(lines, (QStringList{"c@example.jp", "", "d@example.jp"}));
}

TEST(AddressListFile, RefusesShiftJisAndLeavesTheListAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sjis.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 0x8E can only continue a UTF-8 sequence, never begin one, so the very first byte proves the
    // file is not UTF-8.
    f.write("\x8E\x52\x93\x63 <a@example.jp>\r\n");  // 山田 in Shift_JIS
    f.close();
    // Filled beforehand to show that a refused file does not clear the caller's list.
    QStringList lines{"kept"};
    EXPECT_EQ(LoadAddressListFile(path, &lines), TListFileResult::NotUtf8);
    EXPECT_EQ(lines, QStringList{"kept"});
    EXPECT_EQ(LoadAddressListFile(dir.filePath("missing.txt"), &lines), TListFileResult::Unreadable);
}
} // namespace
