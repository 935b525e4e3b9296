// The history boxes' rule and the history files: entered text to the top
// without duplicates, 20 at most, the picked entry removed by an empty
// Enter; files in UTF-8 or the older code page, and files that are binary,
// huge or not files at all.
#include "store/HistoryList.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(HistoryList, EnterLeaveAndPick)
{
    THistoryList h;
    // Blanks before, between and after are removed on Enter.
    EXPECT_EQ(h.enter(QStringLiteral(" 見積 書 "), true), QStringLiteral("見積書"));
    EXPECT_EQ(h.entries, QStringList{QStringLiteral("見積書")});
    // The settings dialog keeps blanks in paths.
    EXPECT_EQ(h.enter(QStringLiteral("/data/my db.fdb"), false), QStringLiteral("/data/my db.fdb"));
    // An entry already there moves to the top.
    EXPECT_EQ(h.enter(QStringLiteral("見積書"), true), QStringLiteral("見積書"));
    EXPECT_EQ(h.entries, (QStringList{QStringLiteral("見積書"), QStringLiteral("/data/my db.fdb")}));

    for (int i = 0; i < 25; ++i) h.enter(QStringLiteral("p%1").arg(i), true);
    ASSERT_EQ(h.entries.size(), THistoryList::kMaxEntries);
    EXPECT_EQ(h.entries.first(), "p24");
    EXPECT_EQ(h.entries.last(), "p5");  // the oldest went first

    // Leaving keeps blanks; an empty box adds nothing.
    EXPECT_EQ(h.leave(QStringLiteral("a b")), QStringLiteral("a b"));
    EXPECT_EQ(h.leave(QString()), QString());
    EXPECT_EQ(h.entries.first(), "a b");
    EXPECT_EQ(h.entries.size(), THistoryList::kMaxEntries);

    // Enter on an empty box removes the entry last picked, else entry 0.
    h.picked(3);
    const QString third = h.entries.at(3);
    EXPECT_EQ(h.enter(QString(), true), QString());
    EXPECT_FALSE(h.entries.contains(third));
    THistoryList fresh;
    fresh.entries = {"x", "y"};
    fresh.enter(QStringLiteral("   "), true);
    EXPECT_EQ(fresh.entries, QStringList{"y"});
    fresh.picked(5);  // beyond the list: nothing removed
    fresh.enter(QString(), true);
    EXPECT_EQ(fresh.entries, QStringList{"y"});
}

TEST(HistoryList, ASwitchKeepsTheFileLeftBehindBelowTheNewOne)
{
    THistoryList h;
    // A first switch: the history never held the file in use.
    h.switched("/new.fdb", "/old.fdb");
    EXPECT_EQ(h.entries, (QStringList{"/new.fdb", "/old.fdb"}));
    // One already there is not moved or doubled.
    h.entries = {"/a.fdb", "/b.fdb", "/old.fdb"};
    h.switched("/b.fdb", "/old.fdb");
    EXPECT_EQ(h.entries, (QStringList{"/b.fdb", "/a.fdb", "/old.fdb"}));
    // Still 20 at most: the oldest goes.
    h.entries.clear();
    for (int i = 0; i < THistoryList::kMaxEntries; ++i) h.entries << QStringLiteral("/p%1.fdb").arg(i);
    h.switched("/new.fdb", "/old.fdb");
    ASSERT_EQ(h.entries.size(), THistoryList::kMaxEntries);
    EXPECT_EQ(h.entries.mid(0, 3), (QStringList{"/new.fdb", "/old.fdb", "/p0.fdb"}));
}

TEST(HistoryList, FilesOldAndNewAndBroken)
{
    QTemporaryDir dir;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.filePath(name);
    };
    const QStringList lines{QStringLiteral("請求書"), QStringLiteral("見積*"), QStringLiteral("ABC")};
    const QString saved = dir.filePath("$Subject_KeyStr.Txt");
    ASSERT_TRUE(SaveHistoryFile(saved, lines));
    EXPECT_EQ(LoadHistoryFile(saved, 932), lines);
    QFile f(saved);
    f.open(QIODevice::ReadOnly);
    EXPECT_TRUE(f.readAll().startsWith("\xEF\xBB\xBF"));

    // A file of an older version, in Shift_JIS without a byte-order mark.
    QStringEncoder sjis("Shift_JIS");
    const QString legacy = write("legacy.txt", sjis(QStringLiteral("請求書\r\n見積\r\n")));
    EXPECT_EQ(LoadHistoryFile(legacy, 932), (QStringList{QStringLiteral("請求書"), QStringLiteral("見積")}));

    // At most maxLines; all with -1.
    QByteArray many;
    for (int i = 0; i < 30; ++i) many += "entry" + QByteArray::number(i) + "\r\n";
    const QString manyPath = write("many.txt", many);
    EXPECT_EQ(LoadHistoryFile(manyPath, 932).size(), 20);
    EXPECT_EQ(LoadHistoryFile(manyPath, 932, -1).size(), 30);

    // Binary: no line with control characters comes through.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i) binary += char(i * 37 % 256);
    for (const QString& l : LoadHistoryFile(write("binary.txt", binary), 932, -1))
        for (QChar c : l) EXPECT_FALSE(c.unicode() < 0x20 && c != QLatin1Char('\t')) << l.toStdString();

    // Huge: read as far as its first megabyte, whole lines only.
    QByteArray huge;
    while (huge.size() < 3 * 1024 * 1024) huge += "0123456789abcdef0123456789abcdef0123456789abcdef0123456789\r\n";
    const QStringList hugeLines = LoadHistoryFile(write("huge.txt", huge), 932, -1);
    EXPECT_GT(hugeLines.size(), 10000);
    EXPECT_LT(hugeLines.size(), 20000);
    EXPECT_EQ(hugeLines.last().size(), 58);

    // Missing, or a folder: empty.
    EXPECT_TRUE(LoadHistoryFile(dir.filePath("none.txt"), 932).isEmpty());
    QDir(dir.path()).mkdir("folder.txt");
    EXPECT_TRUE(LoadHistoryFile(dir.filePath("folder.txt"), 932).isEmpty());
    EXPECT_FALSE(SaveHistoryFile(dir.filePath("folder.txt"), lines));
}
