/*
 * Runs CopyPlanned on a worker thread and queues each result to the owner's thread, where Progress
 * updates the lists and End closes the run. The worker fills FPlan meanwhile, so summary() belongs
 * after End has waited for the thread.
 */
#include "backup/BackupJob.h"

#include <QThread>

TBackupJob::TBackupJob(QList<TBackupResult> plan, QStringList before, QStringList after, ILiveDatabase* live,
                       QObject* parent)
    : QObject(parent), FPlan(std::move(plan)), FBefore(std::move(before)), FAfter(std::move(after)), FLive(live)
{
}

TBackupJob::~TBackupJob()
{
    stop();
    if (FThread) FThread->wait();
    delete FThread;
}

void TBackupJob::start()
{
    if (FThread) return;
    FThread = QThread::create([this] {
        CopyPlanned(FPlan, FLive, &FStop, [this](int index, const TBackupResult& r) {
            // Captures r by value, since the queued call runs while the worker goes on.
            QMetaObject::invokeMethod(this, [this, index, r] { Progress(index, r); }, Qt::QueuedConnection);
        });
    });
    // Queued like the progress, so it comes after the last of it.
    connect(FThread, &QThread::finished, this, &TBackupJob::End, Qt::QueuedConnection);
    FThread->start();
}

void TBackupJob::Progress(int index, const TBackupResult& r)
{
    if (FEnded) return;
    // Index 0 is position 1; FOffset carries over between calls.
    ApplyToLists(FBefore, FAfter, index + 1, FOffset, r);
    emit progressed(index, r);
}

void TBackupJob::finishNow()
{
    stop();
    End();
}

void TBackupJob::End()
{
    // After finishNow() the thread's queued signal can still arrive; FEnded keeps finished() from
    // being emitted twice.
    if (FEnded || !FThread) return;
    FThread->wait();
    FEnded = true;
    emit finished();
}

QString TBackupJob::summary() const
{
    QString text = RunSummary(FPlan.size(), FPlan);
    if (FStop) text += (text.isEmpty() ? QString() : QStringLiteral("　")) + QStringLiteral("中止しました");
    return text;
}
