/*
 * Checks the rules applied at program start: reading the command line, scaling sizes to the screen
 * and locking the database. The parsing and scaling tests compare returned values, while the lock
 * test and the command-line test also need real files in a QTemporaryDir, because the outcome
 * depends on what exists on disk.
 */
#include "core/StartupRules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Case and leading dashes do not matter for help. A number counts as a given theme even when out
// of range, but is then stored as 0: "7" gives themeGiven with theme 0, whereas "dark" gives no
// theme at all.
TEST(StartupArgument, HelpThemeNumbersAndOtherText)
{
    struct Case {
        const char* arg;
        bool help, given;
        int theme;
    } cases[] = {
        {"help", true, false, 0}, {"--HELP", true, false, 0}, {"1", false, true, 1}, {"3", false, true, 3},
        {"7", false, true, 0},    {"-2", false, true, 0},     {"dark", false, false, 0}, {"", false, false, 0},
    };
    for (const Case& c : cases) {
        const TStartupArgument a = ParseStartupArgument(c.arg);
        EXPECT_EQ(a.help, c.help) << c.arg;
        EXPECT_EQ(a.themeGiven, c.given) << c.arg;
        EXPECT_EQ(a.theme, c.theme) << c.arg;
    }
}

TEST(StartupRules, SizesFollowTheScreenResolution)
{
    using P = TDpiSizes::Pictures;
    // Sizes grow by dpi / 96 from 140, 50 and 5; at 120 dpi the factor is 1.25, so 140 becomes
    // 175. The two picture sizes are listed separately because they part at 192 dpi.
    struct Case {
        int dpi, p0, p1, split;
        P bar, browser;
    } cases[] = {
        {96, 140, 50, 5, P::Small, P::Small},
        {120, 175, 62, 6, P::Small, P::Small},     // 62.5 and 6.25: halves go to the even neighbour
        {144, 210, 75, 8, P::Medium, P::Medium},   // 7.5 -> 8
        {192, 280, 100, 10, P::Large, P::Medium},
    };
    for (const Case& c : cases) {
        const TDpiSizes s = DpiSizes(c.dpi);
        EXPECT_EQ(s.statusPanel0, c.p0) << c.dpi;
        EXPECT_EQ(s.statusPanel1, c.p1) << c.dpi;
        EXPECT_EQ(s.splitterHeight, c.split) << c.dpi;
        EXPECT_EQ(s.toolBar, c.bar) << c.dpi;
        EXPECT_EQ(s.browserBar, c.browser) << c.dpi;
    }
}

TEST(SemaforeLock, HeldExclusivelyAndRemovedOnlyByItsHolder)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("QuillboxDB.fdb");
    TSemaforeLock first, second;
    // Creates the file "Semafore" beside the database path; the database itself need not exist.
    ASSERT_TRUE(first.acquire(db));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Semafore")));
    EXPECT_FALSE(second.acquire(db));
    second.release(true);  // not held: the other user's file stays
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Semafore")));
    first.release(true);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Semafore")));
}

TEST(StartupArgument, CommandLineFilesAndTheOptionalFirstArgument)
{
    QTemporaryDir dir;
    const QString help = dir.filePath("help.eml");  // a file, though its name says help
    QFile(help).open(QIODevice::WriteOnly);
    const QString two = dir.filePath("2");
    QFile(two).open(QIODevice::WriteOnly);

    TCommandLine line = ParseCommandLine({help, "rel/missing.msg"});
    EXPECT_FALSE(line.argument.help);
    // A relative path is resolved against the current folder and kept although no such file
    // exists.
    EXPECT_EQ(line.files, (QStringList{help, QDir::current().absoluteFilePath("rel/missing.msg")}));

    line = ParseCommandLine({"2", help});  // no file "2" here: a theme number
    EXPECT_TRUE(line.argument.themeGiven);
    EXPECT_EQ(line.argument.theme, 2);
    // The argument taken as a theme number no longer appears among the files.
    EXPECT_EQ(line.files, QStringList{help});

    line = ParseCommandLine({"help"});
    EXPECT_TRUE(line.argument.help);
    EXPECT_TRUE(line.files.isEmpty());

    line = ParseCommandLine({help, "3"});  // only the first argument can be the start-up argument
    EXPECT_FALSE(line.argument.themeGiven);
    EXPECT_EQ(line.files.size(), 2);

    EXPECT_EQ(ParseCommandLine({two}).files, QStringList{two});  // an existing file named like a number
}
