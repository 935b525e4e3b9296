// The copy run and the safe copy underneath it: the overwrite question both
// ways, a missing source among three, a destination that does not exist, a
// full disk, a copy cut short before its rename, and the backup lock of a
// live database ended whatever happens.
#include "backup/BackupRun.h"
#include "backup/SafeCopy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

QByteArray Bytes(int size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) b[i] = static_cast<char>(seed + i * 7);
    return b;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Everything in a folder, hidden names too (a left-over temporary file).
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

struct TFolders {
    QTemporaryDir dir;
    QString source = dir.filePath("source");
    QString dest = dir.filePath("dest");
    TFolders()
    {
        QDir().mkpath(source);
        QDir().mkpath(dest);
    }
};

TBackupNaming Naming()
{
    return {QStringLiteral("【完了】"), QStringLiteral("_"), true, true, QDate(2024, 3, 5)};
}

// A live database that records what it is asked and fails where told.
struct TFakeLive : ILiveDatabase {
    QString file;
    QStringList calls;
    bool failFixUp = false;
    bool holds(const QString& path) override { return QFileInfo(path).fileName() == file; }
    bool beginBackup(QString*) override
    {
        calls << "begin";
        return true;
    }
    bool endBackup(QString*) override
    {
        calls << "end";
        return true;
    }
    bool fixUpCopy(const QString& path, QString* reason) override
    {
        calls << "fixup:" + QFileInfo(path).dir().dirName();
        if (failFixUp) *reason = "nbackup failed";
        return !failFixUp;
    }
};

} // namespace

TEST(SafeCopy, CopiesEveryByteUnderTheTargetName)
{
    TFolders f;
    const QByteArray bytes = Bytes(3 * 1024 * 1024 + 17, 1);  // more than one buffer
    Write(f.source + "/a.fdb", bytes);
    TSafeCopy copy(f.source + "/a.fdb", f.dest + "/b.fdb");
    ASSERT_TRUE(copy.copy()) << copy.reason().toStdString();
    // Until the commit the copy has a hidden name of its own.
    EXPECT_EQ(Entries(f.dest).size(), 1);
    EXPECT_TRUE(Entries(f.dest).first().startsWith(".b.fdb."));
    EXPECT_FALSE(QFileInfo::exists(f.dest + "/b.fdb"));
    ASSERT_TRUE(copy.commit(false)) << copy.reason().toStdString();
    EXPECT_EQ(Entries(f.dest), QStringList{"b.fdb"});
    EXPECT_EQ(Read(f.dest + "/b.fdb"), bytes);
    EXPECT_EQ(copy.bytesCopied(), bytes.size());
}

TEST(SafeCopy, EmptyFile)
{
    TFolders f;
    Write(f.source + "/empty", {});
    TSafeCopy copy(f.source + "/empty", f.dest + "/empty");
    ASSERT_TRUE(copy.copy() && copy.commit(false)) << copy.reason().toStdString();
    EXPECT_EQ(QFileInfo(f.dest + "/empty").size(), 0);
}

TEST(SafeCopy, CommitWithoutReplaceLeavesAnExistingTarget)
{
    TFolders f;
    Write(f.source + "/a", "new");
    Write(f.dest + "/a", "old");
    TSafeCopy copy(f.source + "/a", f.dest + "/a");
    ASSERT_TRUE(copy.copy());
    EXPECT_FALSE(copy.commit(false));
    EXPECT_EQ(copy.failure(), TSafeCopy::TFailure::TargetExists);
    EXPECT_EQ(Read(f.dest + "/a"), "old");
    EXPECT_EQ(Entries(f.dest), QStringList{"a"});
}

TEST(SafeCopy, DestinationThatDoesNotExist)
{
    TFolders f;
    Write(f.source + "/a", "bytes");
    TSafeCopy copy(f.source + "/a", f.dir.filePath("nowhere/a"));
    EXPECT_FALSE(copy.copy());
    EXPECT_EQ(copy.failure(), TSafeCopy::TFailure::NoFolder);
    EXPECT_TRUE(copy.reason().startsWith("コピー先のフォルダーがありません")) << copy.reason().toStdString();
}

TEST(SafeCopy, FullDiskLeavesNothingBehind)
{
    TFolders f;
    Write(f.source + "/big", Bytes(2 * 1024 * 1024, 3));
    Write(f.dest + "/big", "old copy");
    // A file-size limit fails writes past it just as a full disk does.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    TSafeCopy copy(f.source + "/big", f.dest + "/big");
    const bool copied = copy.copy();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(copied);
    EXPECT_EQ(copy.failure(), TSafeCopy::TFailure::DiskFull);
    EXPECT_TRUE(copy.reason().startsWith("ディスクの空きが足りません")) << copy.reason().toStdString();
    EXPECT_EQ(Entries(f.dest), QStringList{"big"});
    EXPECT_EQ(Read(f.dest + "/big"), "old copy");
}

TEST(SafeCopy, NotARegularFile)
{
    TFolders f;
    TSafeCopy copy("/dev/zero", f.dest + "/zero");
    EXPECT_FALSE(copy.copy());
    EXPECT_EQ(copy.failure(), TSafeCopy::TFailure::SourceUnreadable);
    EXPECT_TRUE(Entries(f.dest).isEmpty());
}

TEST(BackupRun, CopiesUnderNewNamesAndMovesEntries)
{
    TFolders f;
    Write(f.source + "/mail.fdb", "mail");
    Write(f.source + "/DATA", "data");
    QStringList before{"mail.fdb", "DATA"}, after;
    QStringList progress;
    const auto results = RunBackup(before, after, f.source, f.dest, Naming(), nullptr, nullptr,
                                   [&](int p, int k, const TBackupResult&) { progress << ProgressText(p, k); });
    EXPECT_TRUE(before.isEmpty());
    EXPECT_EQ(after, (QStringList{"【完了】_mail_20240305.fdb", "【完了】_DATA_20240305"}));
    EXPECT_EQ(Read(f.dest + "/【完了】_mail_20240305.fdb"), "mail");
    EXPECT_EQ(Read(f.dest + "/【完了】_DATA_20240305"), "data");
    EXPECT_EQ(progress, (QStringList{"【1/2件】　処理しました", "【2/2件】　処理しました"}));
    EXPECT_EQ(RunSummary(2, results), "【2/2件】　処理しました");
}

TEST(BackupRun, MissingSourceAmongThree)
{
    TFolders f;
    Write(f.source + "/b.fdb", "b");
    Write(f.source + "/c.fdb", "c");
    QStringList before{"a.fdb", "b.fdb", "c.fdb"}, after;
    QStringList progress;
    const auto results = RunBackup(before, after, f.source, f.dest, Naming(), nullptr, nullptr,
                                   [&](int p, int k, const TBackupResult&) { progress << ProgressText(p, k); });
    EXPECT_EQ(before, QStringList{"a.fdb"});
    EXPECT_EQ(after.size(), 2);
    // The missing file's position passes without a progress text.
    EXPECT_EQ(progress, (QStringList{"【2/3件】　処理しました", "【3/3件】　処理しました"}));
    EXPECT_EQ(results.first().outcome, TBackupOutcome::Missing);
    EXPECT_EQ(RunSummary(3, results), "【3/3件】　処理しました");
}

TEST(BackupRun, TaggedNameIsSkippedAndStays)
{
    TFolders f;
    Write(f.source + "/【完了】_mail.fdb", "x");
    QStringList before{"【完了】_mail.fdb"}, after;
    const auto results = RunBackup(before, after, f.source, f.dest, Naming(), nullptr, nullptr);
    EXPECT_EQ(results.first().outcome, TBackupOutcome::Skipped);
    EXPECT_EQ(before, QStringList{"【完了】_mail.fdb"});
    EXPECT_TRUE(after.isEmpty());
    EXPECT_TRUE(Entries(f.dest).isEmpty());
}

TEST(BackupRun, OverwriteQuestionBothWays)
{
    TFolders f;
    Write(f.source + "/mail.fdb", "new");
    const QString target = f.dest + "/【完了】_mail_20240305.fdb";
    Write(target, "old");
    QStringList asked;
    QStringList before{"mail.fdb"}, after;

    // No: nothing copied, the entry stays, nothing goes to "after".
    auto results = RunBackup(before, after, f.source, f.dest, Naming(), [&](const QString& t) {
        asked << t;
        return false;
    }, nullptr);
    EXPECT_EQ(asked, QStringList{target});
    EXPECT_EQ(results.first().outcome, TBackupOutcome::Declined);
    EXPECT_EQ(before, QStringList{"mail.fdb"});
    EXPECT_TRUE(after.isEmpty());
    EXPECT_EQ(Read(target), "old");

    // Yes: the target is replaced.
    results = RunBackup(before, after, f.source, f.dest, Naming(), [&](const QString&) { return true; }, nullptr);
    EXPECT_EQ(results.first().outcome, TBackupOutcome::Copied);
    EXPECT_TRUE(before.isEmpty());
    EXPECT_EQ(after, QStringList{"【完了】_mail_20240305.fdb"});
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Entries(f.dest).size(), 1);
}

TEST(BackupRun, DestinationThatDoesNotExistFailsEveryCopy)
{
    TFolders f;
    Write(f.source + "/a.fdb", "a");
    Write(f.source + "/b.fdb", "b");
    QStringList before{"a.fdb", "b.fdb"}, after;
    const auto results = RunBackup(before, after, f.source, f.dir.filePath("nowhere"), Naming(), nullptr, nullptr);
    EXPECT_EQ(before, (QStringList{"a.fdb", "b.fdb"}));
    EXPECT_TRUE(after.isEmpty());
    EXPECT_EQ(results.at(1).outcome, TBackupOutcome::Failed);
    EXPECT_TRUE(RunSummary(2, results).startsWith("【2/2件】　処理しました　a.fdb: コピー先のフォルダーがありません"))
        << RunSummary(2, results).toStdString();
}

TEST(BackupRun, LiveDatabaseIsCopiedInsideTheLock)
{
    TFolders f;
    Write(f.source + "/store.fdb", "db");
    Write(f.source + "/other.fdb", "other");
    TFakeLive live;
    live.file = "store.fdb";
    QStringList before{"other.fdb", "store.fdb"}, after;
    RunBackup(before, after, f.source, f.dest, Naming(), nullptr, &live);
    EXPECT_EQ(live.calls, (QStringList{"begin", "end", "fixup:dest"}));
    EXPECT_EQ(after.size(), 2);
}

TEST(BackupRun, LockEndsWhenTheCopyFails)
{
    TFolders f;
    Write(f.source + "/store.fdb", "db");
    TFakeLive live;
    live.file = "store.fdb";
    QStringList before{"store.fdb"}, after;
    const auto results = RunBackup(before, after, f.source, f.dir.filePath("nowhere"), Naming(), nullptr, &live);
    EXPECT_EQ(live.calls, (QStringList{"begin", "end"}));
    EXPECT_EQ(results.first().outcome, TBackupOutcome::Failed);
}

TEST(BackupRun, CopyCutShortBeforeItsRenameLeavesTheOldTarget)
{
    TFolders f;
    Write(f.source + "/store.fdb", "new database");
    const QString target = f.dest + "/【完了】_store_20240305.fdb";
    Write(target, "old database");
    TFakeLive live;
    live.file = "store.fdb";
    live.failFixUp = true;
    QStringList before{"store.fdb"}, after;
    const auto results = RunBackup(before, after, f.source, f.dest, Naming(), [](const QString&) { return true; }, &live);
    EXPECT_EQ(results.first().outcome, TBackupOutcome::Failed);
    EXPECT_TRUE(results.first().reason.contains("nbackup failed"));
    EXPECT_EQ(before, QStringList{"store.fdb"});
    EXPECT_EQ(Read(target), "old database");
    EXPECT_EQ(Entries(f.dest), QStringList{"【完了】_store_20240305.fdb"});
}
