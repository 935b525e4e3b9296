#include "QStringPrint.h"
#include "sender/Personalise.h"
#include "sender/TemplateFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct TBodyCase {
    const char* templ;
    const char* toName;
    const char* expected;
};

class PersonaliseBodyTest : public ::testing::TestWithParam<TBodyCase> {};

TEST_P(PersonaliseBodyTest, FillsPlaceholdersWithOneHonorific)
{
    const TBodyCase& c = GetParam();
    const QString got = PersonaliseBody(QString::fromUtf8(c.templ), QString::fromUtf8(c.toName), QStringLiteral("to@example.jp"),
                                        QStringLiteral("差出 人"), QStringLiteral("me@example.jp"));
    EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.templ << " / " << c.toName;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PersonaliseBodyTest,
    ::testing::Values(
        TBodyCase{"[$ToName]様\nこんにちは", "山田様", "山田様\nこんにちは"},
        TBodyCase{"[$ToName]様\nこんにちは", "山田", "山田様\nこんにちは"},
        TBodyCase{"お客様各位 [$ToName]様", "山田様", "お客様各位 山田様"},
        TBodyCase{"[$ToName] さん", "山田くん", "山田くん "},  // any honorific of the list, not only the name's
        TBodyCase{"[$ToName]様", "", "to@example.jp様"},
        TBodyCase{"[$toname]様 [$FRMNAME] [$FrmAddress]", "山田", "山田様 差出 人 me@example.jp"},
        TBodyCase{"[$toname]様", "山田様", "山田様様"},  // the honorific rule needs the exact spelling
        TBodyCase{"[$ToName]\n\n\n\n\n\n\n\n\n\n様", "山田様", "山田様\n\n\n\n\n\n\n\n\n\n"},  // the 20th character
        TBodyCase{"[$ToName]\n\n\n\n\n\n\n\n\n\n\n様", "山田様", "山田様\n\n\n\n\n\n\n\n\n\n\n様"},  // the 21st: kept
        TBodyCase{"[$ToName]殿 様", "田中先生", "田中先生殿 "},  // the first honorific of the list wins
        TBodyCase{"本文だけ", "山田様", "本文だけ"}));
// A text template is UTF-8 when it is valid UTF-8, else the settings' code
// page (a Shift_JIS file was sent garbled, or refused with "�"); the caller
// learns which, to say so.
TEST(TemplateFile, TextThatIsNotUtf8IsReadInTheCodePage)
{
    struct TCase {
        const char* what;
        QByteArray bytes;
        int codePage;
        QString text;
        int decodedIn;
    };
    const QList<TCase> cases = {
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + QStringLiteral("こんにちは\r\n[$ToName]様").toUtf8(), 932,
         QStringLiteral("こんにちは\n[$ToName]様"), 0},
        {"UTF-8 without one", QStringLiteral("ｶﾞｰﾃﾞﾝ①").toUtf8(), 932, QStringLiteral("ｶﾞｰﾃﾞﾝ①"), 0},
        {"Shift_JIS in 932", "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd \x87\x40", 932, QStringLiteral("こんにちは ①"), 932},
        {"Latin-1 bytes in 1252", "caf\xe9 \x80", 1252, QStringLiteral("café €"), 1252},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        QFile f(dir.filePath("body.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        TRtfDocument doc;
        int decodedIn = -1;
        ASSERT_TRUE(LoadTemplateFile(f.fileName(), c.codePage, &doc, nullptr, &decodedIn));
        EXPECT_EQ(doc.plainText(), c.text);
        EXPECT_EQ(decodedIn, c.decodedIn);
        EXPECT_FALSE(doc.plainText().contains(QChar(0xFFFD)));
    }
}
} // namespace
