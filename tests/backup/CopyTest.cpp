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
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The pattern steps by 7 and repeats every 256 bytes: seed 1 gives 1, 8, 15 and is back at 1 for i
// = 256. Bytes lost or shifted by anything but a multiple of 256 therefore show in a comparison.
QByteArray Bytes(int size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) b[i] = static_cast<char>(seed + i * 7);
    return b;
}

// A failed ASSERT leaves only this function; the calling test is marked as failed but runs on.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// "<missing>" keeps a file that can't be opened apart from an empty one.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Everything in a folder, hidden names too (a left-over temporary file).
QStringList Entries(const QString& folder)
{
    // Sorted by name, so that tests can compare the result with a fixed list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// `dir` comes first because the paths below are built from it. Tests that need a folder that does
// not exist take "nowhere" under `dir`, which nothing creates.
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

// Tag in front, date behind, "_" between: store.fdb becomes 【完了】_store_20240305.fdb. The fixed
// date keeps the expected names constant.
TBackupNaming Naming()
{
    return {QStringLiteral("【完了】"), QStringLiteral("_"), true, true, QDate(2024, 3, 5)};
}

// A live database that records what it is asked and fails where told.
struct TFakeLive : ILiveDatabase {
    QString file;
    QStringList calls;
    bool failFixUp = false;
    // Compares the bare file name only, so a file of that name counts as the live database in
    // whatever folder it lies.
    bool holds(const QString& path) override { return QFileInfo(path).fileName() == file; }
    bool beginBackup(QString*, QString*) override
    {
        calls << "begin";
        return true;
    }
    bool endBackup(QString*) override
    {
        calls << "end";
        return true;
    }
    // Records the folder and not the file, since the copy still has a temporary name at this
    // point. `reason` is written only on failure.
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
    // The 17 odd bytes make the last block a short one, which has to be written with its true
    // length.
    const QByteArray bytes = Bytes(3 * 1024 * 1024 + 17, 1);  // more than one buffer
    Write(f.source + "/a.fdb", bytes);
    TSafeCopy copy(f.source + "/a.fdb", f.dest + "/b.fdb");
    ASSERT_TRUE(copy.copy()) << copy.reason().toStdString();
    // Until the commit the copy has no name at all.
    EXPECT_TRUE(Entries(f.dest).isEmpty());
    // false means that an existing target is not to be replaced. There is none here, so the commit
    // gives the copy its name.
    ASSERT_TRUE(copy.commit(false)) << copy.reason().toStdString();
    EXPECT_EQ(Entries(f.dest), QStringList{"b.fdb"});
    EXPECT_EQ(Read(f.dest + "/b.fdb"), bytes);
    EXPECT_EQ(copy.bytesCopied(), bytes.size());
}

// Where a copy in progress has a hidden name, a run into the folder removes
// the files such copies left when they were killed, and nothing else: not
// the file of a copy still going on, not a file that is not ours.
TEST(SafeCopy, LeftOversOfKilledCopiesAreRemovedOthersStay)
{
    TFolders f;
    Write(f.source + "/a", Bytes(100000, 2));
    // Asks for the hidden name outright, so the test doesn't depend on whether the file system can
    // hold a file without a name.
    TSafeCopy running(f.source + "/a", f.dest + "/a", TSafeCopy::TTemporary::Named);
    // Only write() is called, not copy(), so the copy stays in progress and its file stays in use
    // while the clean-up runs.
    ASSERT_TRUE(running.write()) << running.reason().toStdString();
    QStringList hidden = Entries(f.dest);
    ASSERT_EQ(hidden.size(), 1);
    EXPECT_TRUE(hidden.first().startsWith(".quillbox-")) << hidden.first().toStdString();
    // The name has the form of the one written below, 10 + 12 + 5 = 27 characters, and does not
    // grow with the target's name.
    EXPECT_LT(hidden.first().size(), 30);
    // A killed copy's file holds no lock; it has the same kind of name.
    Write(f.dest + "/.quillbox-0123456789ab.part", Bytes(5000, 3));
    Write(f.dest + "/.quillbox-notours.part", "x");
    Write(f.dest + "/.a.12345678.quillbox-part", "an older version's");
    // Of the four files only the one with the right form of name and no running copy behind it
    // goes. "notours" doesn't fit the form, and the older form isn't matched either.
    EXPECT_EQ(RemoveStaleTemporaries(f.dest), 1);
    EXPECT_EQ(Entries(f.dest), (QStringList{".a.12345678.quillbox-part", hidden.first(), ".quillbox-notours.part"}));
    // Finishing the copy after the clean-up shows that its file was left whole and could still be
    // renamed.
    ASSERT_TRUE(running.settle() && running.commit(false)) << running.reason().toStdString();
    EXPECT_EQ(Read(f.dest + "/a"), Bytes(100000, 2));
}

// The first read already reports the end of the file, which must count as success. QFileInfo gives
// size 0 for a missing file too, so it is the commit's result that shows the target was made.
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
    // An existing target is no obstacle to the copying itself; it is found only at the commit, so
    // one that appears in between is kept as well.
    ASSERT_TRUE(copy.copy());
    EXPECT_FALSE(copy.commit(false));
    EXPECT_EQ(copy.failure(), TSafeCopy::TFailure::TargetExists);
    EXPECT_EQ(Read(f.dest + "/a"), "old");
    // Checked while `copy` still exists: the refused commit has left no temporary file.
    EXPECT_EQ(Entries(f.dest), QStringList{"a"});
}

TEST(SafeCopy, DestinationThatDoesNotExist)
{
    TFolders f;
    Write(f.source + "/a", "bytes");
    // The target's folder is missing, so copy() has nowhere to put even a temporary file and fails
    // before any commit.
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
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error that the copy can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges. 64 KB is well short of the 2 MB source.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    TSafeCopy copy(f.source + "/big", f.dest + "/big");
    // The result is kept and checked only after the limit and the handler are restored, so that
    // neither affects the checks or the rest of the test program.
    const bool copied = copy.copy();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(copied);
    EXPECT_EQ(copy.failure(), TSafeCopy::TFailure::DiskFull);
    EXPECT_TRUE(copy.reason().startsWith("ディスクの空きが足りません")) << copy.reason().toStdString();
    // The partly written file is gone, and the older copy under the target's name was never
    // touched.
    EXPECT_EQ(Entries(f.dest), QStringList{"big"});
    EXPECT_EQ(Read(f.dest + "/big"), "old copy");
}

// /dev/zero opens and reads without error but never ends, so it has to be refused for what it is;
// a copy loop waiting for its end would fill the disk.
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
    // RunBackup changes both lists: a copied entry leaves `before`, and its new name is added to
    // `after`.
    QStringList before{"mail.fdb", "DATA"}, after;
    QStringList progress;
    // The two null arguments are the overwrite question and the live database; neither is needed
    // here. The callback gets the position and the number of entries in the run.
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
    // The missing file is first, so the other two are copied only if the run goes on past it. Its
    // entry stays in `before`.
    QStringList before{"a.fdb", "b.fdb", "c.fdb"}, after;
    QStringList progress;
    const auto results = RunBackup(before, after, f.source, f.dest, Naming(), nullptr, nullptr,
                                   [&](int p, int k, const TBackupResult&) { progress << ProgressText(p, k); });
    EXPECT_EQ(before, QStringList{"a.fdb"});
    EXPECT_EQ(after.size(), 2);
    // The missing file's position passes without a progress text.
    EXPECT_EQ(progress, (QStringList{"【2/3件】　処理しました", "【3/3件】　処理しました"}));
    EXPECT_EQ(results.first().outcome, TBackupOutcome::Missing);
    // A missing file adds no reason to the summary, unlike a failed copy.
    EXPECT_EQ(RunSummary(3, results), "【3/3件】　処理しました");
}

// The entry already starts with the tag of Naming(), so it would otherwise be tagged twice. It
// stays in the list and nothing is written.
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
    // The question is asked once and gets the full path of the target, not just its name.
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
    // Each entry gets a result of its own: the first failure doesn't end the run, and both names
    // stay in the list. The summary then carries the reason of the first file that failed.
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
    // other.fdb is copied first and leaves no call, so the lock is taken only for the file the
    // database holds. It ends before the fix-up, which works on the copy in the destination; the
    // database stays frozen no longer than the copying takes.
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
    // The lock was taken, so it has to be ended although the copy failed; otherwise the database
    // would stay in the backup state. There is no fix-up, as there is no copy to fix.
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
    // The bytes are copied in full and the failure comes just before the rename. The question is
    // answered yes, so only the order of these steps keeps the old target.
    live.failFixUp = true;
    QStringList before{"store.fdb"}, after;
    const auto results = RunBackup(before, after, f.source, f.dest, Naming(), [](const QString&) { return true; }, &live);
    EXPECT_EQ(results.first().outcome, TBackupOutcome::Failed);
    EXPECT_TRUE(results.first().reason.contains("nbackup failed"));
    EXPECT_EQ(before, QStringList{"store.fdb"});
    EXPECT_EQ(Read(target), "old database");
    EXPECT_EQ(Entries(f.dest), QStringList{"【完了】_store_20240305.fdb"});
}

// A target that is the source itself or another source of the run is never
// replaced, whatever the overwrite question would answer, however the two
// names reach the same file.
TEST(BackupRun, NeverCopiesOverASourceOfTheRun)
{
    struct TCase {
        const char* name;
        // A function and not a path, because the temporary folders are made anew for each case.
        std::function<QString(TFolders&)> dest;  // makes the destination, returns it
        TBackupNaming naming;
        QStringList entries;
    };
    // Changes nothing in a name, so store.fdb copied into its own folder would have itself as
    // target.
    const TBackupNaming plain{QString(), QStringLiteral("_"), false, false, QDate(2024, 3, 5)};
    // With an empty delimiter store.fdb becomes 【完了】store.fdb, which is the second entry of the
    // last case.
    const TBackupNaming tagOnly{QStringLiteral("【完了】"), QString(), true, false, QDate(2024, 3, 5)};
    const TCase cases[] = {
        {"the source's own folder", [](TFolders& f) { return f.source; }, plain, {"store.fdb"}},
        {"a link to the source's folder",
         [](TFolders& f) {
             // The two paths differ as text, so comparing strings would miss that they lead to one
             // file.
             QFile::link(f.source, f.dir.filePath("linked"));
             return f.dir.filePath("linked");
         },
         plain, {"store.fdb"}},
        {"a hard link of the source under the target's name",
         [](TFolders& f) {
             ::link(QFile::encodeName(f.source + "/store.fdb").constData(), QFile::encodeName(f.dest + "/store.fdb").constData());
             // A hard link has nothing to resolve: only the device and inode numbers tell that
             // both names are the same file.
             return f.dest;
         },
         plain, {"store.fdb"}},
        {"another entry of the run", [](TFolders& f) { return f.source; }, tagOnly, {"store.fdb", "【完了】store.fdb"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFolders f;
        Write(f.source + "/store.fdb", "live database");
        Write(f.source + "/【完了】store.fdb", "older copy");
        const QString dest = c.dest(f);
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(f.source + "/store.fdb").constData(), &before), 0);
        QStringList asked;
        QStringList entries = c.entries, after;
        // Answers yes to everything, so a refusal can't come from the answer. `asked` has to stay
        // empty: the target is refused before the question is put.
        const auto results = RunBackup(entries, after, f.source, dest, c.naming, [&](const QString& t) {
            asked << t;
            return true;
        }, nullptr);
        ASSERT_EQ(results.size(), c.entries.size());
        EXPECT_NE(results.first().outcome, TBackupOutcome::Copied);
        EXPECT_TRUE(results.first().reason.contains("コピー元")) << results.first().reason.toStdString();
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_TRUE(after.isEmpty());
        struct stat now {};
        ASSERT_EQ(::stat(QFile::encodeName(f.source + "/store.fdb").constData(), &now), 0);
        // A rename over the source would give the name a new inode even if the bytes were the
        // same, so the contents alone would not show it.
        EXPECT_EQ(now.st_ino, before.st_ino);
        EXPECT_EQ(Read(f.source + "/store.fdb"), "live database");
        EXPECT_EQ(Read(f.source + "/【完了】store.fdb"), "older copy");
    }
}

// Names up to the file system's limit of 255 bytes copy: the copy in
// progress needs no longer name of its own.
TEST(BackupRun, NamesUpToTheLimit)
{
    TFolders f;
    const TBackupNaming plain{QString(), QStringLiteral("_"), false, false, QDate(2024, 3, 5)};
    QStringList entries;
    // The four characters of ".fdb" are taken off first: for 255 that is 251 times "n" plus 4.
    for (int bytes : {232, 250, 255}) entries << QString(bytes - 4, u'n') + ".fdb";
    // 81 characters of 3 bytes each and ".fd" make 243 + 3 = 246. The name has only 84 characters,
    // but the limit counts bytes.
    entries << QString(81, u'日') + ".fd";  // 246 bytes in UTF-8
    // Each file holds its own name, so contents that end up under another name would be noticed.
    for (const QString& e : entries) Write(f.source + "/" + e, e.toUtf8());
    QStringList before = entries, after;
    const auto results = RunBackup(before, after, f.source, f.dest, plain, nullptr, nullptr);
    for (const TBackupResult& r : results) EXPECT_EQ(r.outcome, TBackupOutcome::Copied) << r.reason.toStdString();
    EXPECT_EQ(after, entries);
    for (const QString& e : entries) EXPECT_EQ(Read(f.dest + "/" + e), e.toUtf8());
    EXPECT_EQ(Entries(f.dest).size(), entries.size());
}

// No destination is no folder to copy into, not the folder the program
// happens to run in.
TEST(BackupRun, EmptyDestinationIsRefused)
{
    TFolders f;
    Write(f.source + "/mail.fdb", "mail");
    const QString cwd = QDir::currentPath();
    // An empty path easily turns into the current folder. Running inside the destination makes
    // such a copy show up in the last check.
    QDir::setCurrent(f.dest);
    QStringList before{"mail.fdb"}, after;
    const auto results = RunBackup(before, after, f.source, QString(), Naming(), nullptr, nullptr);
    // Restored before the first ASSERT, which could leave the test early, and before the temporary
    // folder is removed from under the process.
    QDir::setCurrent(cwd);
    ASSERT_EQ(results.size(), 1);
    EXPECT_NE(results.first().outcome, TBackupOutcome::Copied);
    EXPECT_EQ(before, QStringList{"mail.fdb"});
    EXPECT_TRUE(Entries(f.dest).isEmpty());
}
