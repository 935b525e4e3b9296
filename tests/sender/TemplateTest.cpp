#include "QStringPrint.h"
#include "sender/Personalise.h"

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
} // namespace
