#pragma once
// A planned copy run on a thread of its own, for the window: the copy goes
// on while the window answers, the "before" and "after" lists follow it file
// by file on the owner's thread, and a stop request ends it after the file
// being copied.
#include "backup/BackupRun.h"

#include <QObject>
#include <atomic>

class QThread;

class TBackupJob : public QObject {
    Q_OBJECT
public:
    // plan comes from PlanBackup and AskOverwrites; before and after are
    // the lists as they are when the run starts.
    TBackupJob(QList<TBackupResult> plan, QStringList before, QStringList after, ILiveDatabase* live,
               QObject* parent = nullptr);
    // Stops the run and waits for the file being copied.
    ~TBackupJob() override;

    void start();
    // The run ends after the file it is copying; what is copied stays.
    void stop() { FStop = true; }
    bool stopRequested() const { return FStop; }
    // Waits for the thread and ends the run at once: progress not yet
    // delivered is dropped, and finished() comes before this returns.
    void finishNow();

    int count() const { return FPlan.size(); }
    const QStringList& before() const { return FBefore; }
    const QStringList& after() const { return FAfter; }
    // What the status bar says at the end: RunSummary, and "中止しました"
    // after a stopped run.
    QString summary() const;

signals:
    // One entry's final outcome; before() and after() already show it.
    void progressed(int index, const TBackupResult& result);
    // Once, after every progress of the run.
    void finished();

private:
    void Progress(int index, const TBackupResult& r);
    void End();

    QList<TBackupResult> FPlan;  // the worker's until the thread ends
    QStringList FBefore, FAfter;
    int FOffset = 0;
    ILiveDatabase* FLive = nullptr;
    std::atomic_bool FStop{false};
    QThread* FThread = nullptr;
    bool FEnded = false;
};
