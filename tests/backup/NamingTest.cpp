// The naming rule of a backup copy, the delimiter choice, the tag history
// and which controls the two check boxes enable.
#include "backup/BackupNaming.h"
#include "backup/TagHistory.h"
#include "core/SettingsFields.h"

#include <gtest/gtest.h>

namespace {
// Turns a delimiter index into its text and fixes the date at 5 March 2024, so a date footer reads
// 20240305 whatever day the tests run.
TBackupNaming Naming(const QString& tag, int delimiter, bool header, bool footer)
{
    return {tag, DelimiterText(delimiter), header, footer, QDate(2024, 3, 5)};
}

// A name that BackupFileName declines to give becomes "<skip>", so one expected column can hold
// both outcomes.
std::string Name(const QString& entry, const TBackupNaming& n)
{
    const std::optional<QString> name = BackupFileName(entry, n);
    return name ? name->toStdString() : "<skip>";
}
} // namespace

TEST(BackupNaming, Delimiters)
{
    EXPECT_EQ(DelimiterText(0), "_");
    EXPECT_EQ(DelimiterText(1), "-");
    EXPECT_EQ(DelimiterText(2), " ");
    EXPECT_EQ(DelimiterText(3), "");
    // Index 7 lies past the four choices and gives the same underscore as index 0.
    EXPECT_EQ(DelimiterText(7), "_");
}

TEST(BackupNaming, Table)
{
    // The header flag puts tag and delimiter in front; the footer flag puts delimiter and date
    // between the stem and the extension. With delimiter 0 and both on, "mail.fdb" becomes tag,
    // "_", "mail", "_", "20240305", ".fdb". An entry that already begins with the tag is skipped
    // even when both flags are off.
    struct Case {
        const char* entry;
        const char* tag;
        int delimiter;
        bool header, footer;
        const char* expected;
    };
    const Case cases[] = {
        {"mail.fdb", "【完了】", 0, true, true, "【完了】_mail_20240305.fdb"},
        {"mail.fdb", "【完了】", 3, true, false, "【完了】mail.fdb"},
        {"mail.fdb", "【完了】", 0, false, true, "mail_20240305.fdb"},
        {"mail.fdb", "【完了】", 0, false, false, "mail.fdb"},
        {"mail.fdb", "【重要】", 1, true, true, "【重要】-mail-20240305.fdb"},
        {"mail.fdb", "【保護】", 2, true, true, "【保護】 mail 20240305.fdb"},
        {"DATA", "【完了】", 0, false, true, "DATA_20240305"},
        {"DATA", "【完了】", 0, true, true, "【完了】_DATA_20240305"},
        // Only the last dot counts, blanks around the entry and the tag do not.
        {"  store.2023.fdb ", " v2 ", 0, true, true, "v2_store.2023_20240305.fdb"},
        {".hidden", "t", 3, false, true, "20240305.hidden"},
        // A tag that names a folder: its dots are not the extension.
        {"DATA", "rel.1/", 3, true, true, "rel.1/DATA20240305"},
        {"mail.fdb", "rel.1/", 3, true, true, "rel.1/mail20240305.fdb"},
        // The tag test is exact and case-sensitive.
        {"【完了】_mail.fdb", "【完了】", 0, true, true, "<skip>"},
        {"【完了】", "【完了】", 0, false, false, "<skip>"},
        {"Backup-mail.fdb", "backup", 1, true, false, "backup-Backup-mail.fdb"},
        {"backup-mail.fdb", "backup", 1, true, false, "<skip>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Name(QString::fromUtf8(c.entry), Naming(QString::fromUtf8(c.tag), c.delimiter, c.header, c.footer)),
                  c.expected)
            << c.entry << " / " << c.tag;
}

TEST(BackupNaming, EmptyTagSkipsNothing)
{
    // Every name begins with an empty tag; the test is off so a run copies.
    EXPECT_EQ(Name("mail.fdb", Naming("", 0, false, true)), "mail_20240305.fdb");
    // A tag of blanks is trimmed to nothing and so counts as empty.
    EXPECT_EQ(Name("mail.fdb", Naming("   ", 0, false, false)), "mail.fdb");
    // The header still writes its delimiter when the tag is empty, hence the leading underscore.
    EXPECT_EQ(Name("mail.fdb", Naming("", 0, true, false)), "_mail.fdb");
}

TEST(BackupNaming, DateIsEightDigits)
{
    TBackupNaming n = Naming("", 0, false, true);
    // A year below 1000 is padded to four digits, so 987 gives 0987.
    n.date = QDate(987, 1, 2);
    EXPECT_EQ(Name("a.fdb", n), "a_09870102.fdb");
}

// The empty string at the end is an entry of its own and counts in the sizes checked below.
TEST(TagHistory, FirstStartEntries)
{
    EXPECT_EQ(FirstStartTags(), (QStringList{"【完了】", "【重要】", "【保護】", ""}));
}

// Blanks and underscores, the full-width one included, are removed inside the text as well as
// around it, and the cleaned tag is both returned and stored.
TEST(TagHistory, EnterRemovesSeparatorsAndPutsFirst)
{
    TTagHistory h(FirstStartTags());
    EXPECT_EQ(h.enter(" a_b c "), "abc");
    EXPECT_EQ(h.entries().first(), "abc");
    EXPECT_EQ(h.enter("x＿y"), "xy");
    // Entering a stored tag moves it to the top without a duplicate.
    EXPECT_EQ(h.enter("【保護】"), "【保護】");
    EXPECT_EQ(h.entries(), (QStringList{"【保護】", "xy", "abc", "【完了】", "【重要】", ""}));
}

TEST(TagHistory, EmptyTextDeletesTheChosenEntry)
{
    TTagHistory h(FirstStartTags());
    // Index 1 is 【重要】. The text " _ " cleans down to nothing, which deletes that entry instead of
    // storing a tag.
    h.choose(1);
    EXPECT_EQ(h.enter(" _ "), "");
    EXPECT_EQ(h.entries(), (QStringList{"【完了】", "【保護】", ""}));
    h.choose(9);  // out of range: nothing to delete
    h.enter("");
    EXPECT_EQ(h.entries().size(), 3);
}

TEST(TagHistory, NeverMoreThanTwenty)
{
    TTagHistory h(FirstStartTags());
    // Four starting entries plus 21 new ones make 25. The oldest fall off the end, here the four
    // starting tags and tag0, leaving tag20 down to tag1.
    for (int i = 0; i < 21; ++i) h.enter(QStringLiteral("tag%1").arg(i));
    ASSERT_EQ(h.entries().size(), kMaxTags);
    EXPECT_EQ(h.entries().first(), "tag20");
    EXPECT_EQ(h.entries().last(), "tag1");
}

// Unlike enter, leave keeps the inner blank, so "a b" is found as stored and moves to the top.
// Empty text deletes nothing here.
TEST(TagHistory, LeaveKeepsTheTextAsItIs)
{
    TTagHistory h({"one", "a b", "two"});
    EXPECT_EQ(h.leave("a b"), "a b");
    EXPECT_EQ(h.entries(), (QStringList{"a b", "one", "two"}));
    EXPECT_EQ(h.leave(""), "");
    EXPECT_EQ(h.entries().size(), 3);
}

TEST(TagHistory, SafetyWord)
{
    // An empty result means that there is no warning to show.
    EXPECT_EQ(TagWarning("【安全】"), "安全は使いません");
    EXPECT_EQ(TagWarning("【完了】"), "");
}

// The tag box follows the header and the date picker the footer, while the delimiter is enabled by
// either, since both parts use it.
TEST(NamingControls, CheckBoxesEnable)
{
    const TNamingEnables none = NamingEnables(false, false);
    EXPECT_FALSE(none.tagBox || none.delimiter || none.datePicker);
    const TNamingEnables header = NamingEnables(true, false);
    EXPECT_TRUE(header.tagBox && header.delimiter && !header.datePicker);
    const TNamingEnables footer = NamingEnables(false, true);
    EXPECT_TRUE(!footer.tagBox && footer.delimiter && footer.datePicker);
}
