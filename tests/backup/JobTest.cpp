// The copy run on a thread of its own: the lists follow it on the owner's
// thread, entry by entry and in order; a stop ends it between files; ending
// it at once (the window closing) drops what was not yet delivered.
#include "backup/BackupJob.h"
#include "../store/StoreTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

struct TJobFolders {
    QTemporaryDir dir;
    QString source = dir.filePath("source");
    QString dest = dir.filePath("dest");
    QStringList names;

    // count files of size bytes, named f000, f001, ...
    TJobFolders(int count, int size)
    {
        EnsureCoreApplication();
        QDir().mkpath(source);
        QDir().mkpath(dest);
        for (int i = 0; i < count; ++i) {
            names << QStringLiteral("f%1.fdb").arg(i, 3, 10, QChar('0'));
            QFile f(source + "/" + names.last());
            if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(size, char('a' + i % 26)));
        }
    }
    QList<TBackupResult> plan(const QStringList& entries) const
    {
        QList<TBackupSource> sources;
        for (const QString& e : entries) sources.append({source + "/" + e, e});
        // No tag, no date: a copy keeps its name.
        return PlanBackup(sources, dest, TBackupNaming{{}, QStringLiteral("_"), false, false, {}}, nullptr);
    }
    // Everything in the destination, a copy's hidden temporary file too.
    QStringList copied() const { return QDir(dest).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QStringList named() const { return QDir(dest).entryList(QDir::Files, QDir::Name); }
};

bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

} // namespace

TEST(BackupJob, ListsFollowTheRunOnTheOwnersThread)
{
    TJobFolders run(2, 10);
    const QStringList entries{"f000.fdb", "missing.fdb", "f001.fdb"};
    TBackupJob job(run.plan(entries), entries, {"earlier.fdb"}, nullptr);
    QList<int> indexes;
    QList<QStringList> befores, afters;
    bool offThread = false;
    int finished = 0;
    QObject::connect(&job, &TBackupJob::progressed, [&](int index, const TBackupResult&) {
        offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        indexes << index;
        befores << job.before();
        afters << job.after();
    });
    QObject::connect(&job, &TBackupJob::finished, [&] {
        EXPECT_EQ(indexes.size(), 3);  // every progress came first
        ++finished;
    });
    job.start();
    ASSERT_TRUE(WaitFor([&] { return finished > 0; }));
    QCoreApplication::processEvents();

    EXPECT_FALSE(offThread);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(indexes, (QList<int>{0, 1, 2}));
    EXPECT_EQ(befores, (QList<QStringList>{{"missing.fdb", "f001.fdb"}, {"missing.fdb", "f001.fdb"}, {"missing.fdb"}}));
    EXPECT_EQ(afters.last(), (QStringList{"earlier.fdb", "f000.fdb", "f001.fdb"}));
    EXPECT_EQ(run.copied(), (QStringList{"f000.fdb", "f001.fdb"}));
    EXPECT_FALSE(job.stopRequested());
    EXPECT_EQ(job.summary(), "【3/3件】　処理しました");
}

TEST(BackupJob, StopEndsTheRunBetweenFiles)
{
    TJobFolders run(150, 256 * 1024);
    TBackupJob job(run.plan(run.names), run.names, {}, nullptr);
    bool finished = false;
    QObject::connect(&job, &TBackupJob::finished, [&] { finished = true; });
    job.start();
    job.stop();
    ASSERT_TRUE(WaitFor([&] { return finished; }));

    EXPECT_LT(job.after().size(), run.names.size());
    EXPECT_EQ(job.after() + job.before(), run.names);
    // What is copied is whole and named; nothing half-written is left.
    EXPECT_EQ(run.copied(), job.after());
    EXPECT_TRUE(job.summary().endsWith("中止しました")) << job.summary().toStdString();
}

// The window closing: the run ends after the file it is copying, finished
// comes at once, and progress still queued changes nothing afterwards.
TEST(BackupJob, FinishNowDropsWhatWasNotDelivered)
{
    // More files than a group names at once: the first group is named
    // while the run goes on.
    TJobFolders run(1000, 1024);
    TBackupJob job(run.plan(run.names), run.names, {}, nullptr);
    int finished = 0, progressed = 0;
    QObject::connect(&job, &TBackupJob::finished, [&] { ++finished; });
    QObject::connect(&job, &TBackupJob::progressed, [&] { ++progressed; });
    job.start();
    // Some copies are done and their progress queued, none delivered.
    QElapsedTimer waited;
    waited.start();
    while (run.named().isEmpty() && waited.elapsed() < 60000) QThread::msleep(1);
    ASSERT_FALSE(run.named().isEmpty());
    job.finishNow();
    EXPECT_EQ(finished, 1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(progressed, 0);
    EXPECT_EQ(job.before(), run.names);
    EXPECT_TRUE(job.after().isEmpty());
    EXPECT_LT(run.named().size(), run.names.size());
}
