// Selecting files for a backup: the attribute tests, the duplicate test and
// the 1000 limit of single selection, whole-folder selection, and the mask.
#include "backup/BackupSelection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
QString Touch(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes = "x")
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}
} // namespace

TEST(BackupSelection, SingleSelectionChecksAndAppends)
{
    QTemporaryDir dir;
    QStringList before;
    const QString a = Touch(dir, "a.fdb");
    TSingleSelection s = SelectSingleFile(before, "  " + a + " ");
    EXPECT_TRUE(s.added);
    EXPECT_EQ(s.status, "選択されました");
    EXPECT_EQ(before, QStringList{"a.fdb"});

    s = SelectSingleFile(before, a);
    EXPECT_FALSE(s.added);
    EXPECT_EQ(s.status, "すでに選択されています");
    EXPECT_EQ(before, QStringList{"a.fdb"});

    // The duplicate test is exact: another case is another name.
    EXPECT_TRUE(SelectSingleFile(before, Touch(dir, "A.fdb")).added);

    // A folder or nothing at all: nothing happens, nothing is said.
    s = SelectSingleFile(before, dir.path());
    EXPECT_FALSE(s.added);
    EXPECT_TRUE(s.status.isEmpty() && s.message.isEmpty());
    s = SelectSingleFile(before, dir.filePath("gone.fdb"));
    EXPECT_TRUE(s.status.isEmpty() && s.message.isEmpty());
    EXPECT_EQ(before.size(), 2);
}

TEST(BackupSelection, HiddenAndNonRegularFilesAreRefused)
{
    QTemporaryDir dir;
    QStringList before;
    EXPECT_EQ(SelectSingleFile(before, Touch(dir, ".secret.fdb")).status, "非表示ファイル");

    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(ClassifyFile(fifo), TFileKind::System);
    EXPECT_EQ(SelectSingleFile(before, fifo).status, "システムファイル");
    // Both hidden and not a regular file: the system test comes first.
    const QString hiddenFifo = dir.filePath(".pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(hiddenFifo).constData(), 0600), 0);
    EXPECT_EQ(SelectSingleFile(before, hiddenFifo).status, "システムファイル");

    const QString socketPath = dir.filePath("sock");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(socketPath);
    if (native.size() < static_cast<int>(sizeof addr.sun_path)) {
        std::memcpy(addr.sun_path, native.constData(), native.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(ClassifyFile(socketPath), TFileKind::System);
    }
    ::close(fd);
    EXPECT_EQ(ClassifyFile("/dev/null"), TFileKind::System);
    EXPECT_TRUE(before.isEmpty());
}

TEST(BackupSelection, UnreadableFileIsAnAttributeError)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    QTemporaryDir dir;
    const QString path = Touch(dir, "locked.fdb");
    ::chmod(QFile::encodeName(path).constData(), 0);
    QStringList before;
    EXPECT_EQ(SelectSingleFile(before, path).status, "アトリビュートエラー");
}

TEST(BackupSelection, ThousandEntriesStopSingleSelectionOnly)
{
    QTemporaryDir dir;
    QStringList before;
    QStringList paths;
    for (int i = 0; i < 1001; ++i) paths << Touch(dir, QStringLiteral("f%1.fdb").arg(i, 4, 10, QLatin1Char('0')));
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(SelectSingleFile(before, paths.at(i)).added);
    const TSingleSelection s = SelectSingleFile(before, paths.at(1000));
    EXPECT_FALSE(s.added);
    EXPECT_EQ(s.message, "選択ファイル数が1000になりました\nこれ以上選択できません");
    EXPECT_EQ(before.size(), 1000);
    // The limit comes before the duplicate test.
    EXPECT_EQ(SelectSingleFile(before, paths.at(0)).message, s.message);

    // Whole-folder selection has no limit.
    EXPECT_EQ(SelectAllFiles(before, paths), 1001);
}

TEST(BackupSelection, AllFilesTakesSelectableFilesInOrder)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    const QStringList paths{Touch(dir, "b.fdb"), dir.filePath("sub"), Touch(dir, ".h.fdb"), Touch(dir, "a.gdb"),
                            dir.filePath("gone.fdb")};
    QStringList before{"stale"};
    EXPECT_EQ(SelectAllFiles(before, paths), 2);
    EXPECT_EQ(before, (QStringList{"b.fdb", "a.gdb"}));
    EXPECT_EQ(SelectAllFiles(before, {dir.filePath("sub")}), 0);
    EXPECT_TRUE(before.isEmpty());
}

TEST(BackupMask, Rules)
{
    const QStringList fdb{"*.fdb"};
    EXPECT_TRUE(MaskMatches("mail.fdb", fdb));
    EXPECT_TRUE(MaskMatches("MAIL.FDB", fdb));
    EXPECT_FALSE(MaskMatches("mail.gdb", fdb));
    EXPECT_FALSE(MaskMatches("mail.fdb.bak", fdb));
    // Blanks around the line and the name do not count.
    EXPECT_TRUE(MaskMatches("mail.fdb ", {"  *.fdb  "}));
    // Lines are tried in order; any of them may match.
    EXPECT_TRUE(MaskMatches("old.gdb", {"*.fdb", "*.gdb"}));
    // "*.*" at the end of a line matches anything.
    EXPECT_TRUE(MaskMatches("anything", {"*.*"}));
    EXPECT_TRUE(MaskMatches("anything", {"x*.*"}));
    EXPECT_FALSE(MaskMatches("anything", {"*.*x"}));
    // Only lines that start with "*." compare the end of the name.
    EXPECT_FALSE(MaskMatches("mail.fdb", {"m*.fdb"}));
    // Other than three-letter extensions match only by the last four characters.
    EXPECT_FALSE(MaskMatches("x.db", {"*.sqlite"}));
    EXPECT_FALSE(MaskMatches("a.db", {"*.db"}));
    EXPECT_TRUE(MaskMatches("tedb", {"*.tedb"}));
    // An empty mask, or one of empty lines, matches nothing.
    EXPECT_FALSE(MaskMatches("mail.fdb", {}));
    EXPECT_FALSE(MaskMatches("mail.fdb", {"", "  "}));
}

TEST(BackupMask, SeparatorsOnlyAskForInput)
{
    EXPECT_TRUE(MaskNeedsInput(";"));
    EXPECT_TRUE(MaskNeedsInput(" ; ;\n;"));
    EXPECT_TRUE(MaskNeedsInput("   "));
    EXPECT_FALSE(MaskNeedsInput(""));
    EXPECT_FALSE(MaskNeedsInput("*.fdb;"));
    EXPECT_EQ(kMaskInputText, "マスク設定を入力してください");
}
