/*
 * Runs gpg as a child process per call and waits for it while events keep flowing. run() puts the
 * state of one call in a TRun that it shares with the process's signal handlers and keeps in
 * FRuns, so the run survives when the watchdog ends the wait first. A normal end, a failed start
 * and stopAll() with handlers meet in finish(), which acts once per run, takes it off the list and
 * calls the handler. The wait loop sees the two flags of TRun change because Delay lets the
 * signals and the timer through.
 */
#include "message/gpg/GpgProcess.h"

#include "core/Delay.h"
#include "core/Dialogs.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

struct TGpgProcessSlots::TRun {
    QProcess* process = nullptr;
    QString output;
    std::function<void(const TGpgEnd&)> onEnd;
    bool ended = false;
    // Ends the wait but not the run: the process stays in FRuns and its handler still runs when
    // gpg ends.
    bool gaveUp = false;
};

QStringList GpgDecryptArguments(const QString& input, const QString& output)
{
    return {QStringLiteral("--output"), output, QStringLiteral("--quiet"), QStringLiteral("--decrypt"), input};
}

TGpgProcessSlots::TGpgProcessSlots(Dialogs& dialogs, bool& terminateState)
    : FDialogs(dialogs), FTerminateState(terminateState)
{
}

TGpgProcessSlots::~TGpgProcessSlots() { stopAll(false); }

TGpgWait TGpgProcessSlots::run(const QString& slot, const QString& gpgProgram, const QString& input,
                               const QString& output, std::function<void(const TGpgEnd&)> onEnd)
{
    auto run = std::make_shared<TRun>();
    run->output = output;
    run->onEnd = std::move(onEnd);
    run->process = new QProcess;
    run->process->setObjectName(slot);
    run->process->setProgram(gpgProgram.trimmed());
    run->process->setArguments(GpgDecryptArguments(input, output));
    // No console: gpg must not wait for an answer on a terminal; its
    // standard output is not used, its standard error explains a failure.
    run->process->setStandardInputFile(QProcess::nullDevice());
    run->process->setStandardOutputFile(QProcess::nullDevice());
    FRuns.push_back(run);

    // The lambda holds the shared run, so its output path and handler outlive run() after the
    // watchdog gave up.
    QObject::connect(run->process, &QProcess::finished, run->process, [this, run] {
        finish(run, {QFileInfo(run->output).isFile(),
                     QString::fromLocal8Bit(run->process->readAllStandardError()).trimmed()});
    });
    QObject::connect(run->process, &QProcess::errorOccurred, run->process, [this, run](QProcess::ProcessError e) {
        // A program that cannot start emits no finished signal, so it is ended here. A crash is
        // followed by finished and is left to that handler.
        if (e == QProcess::FailedToStart)
            finish(run, {false, QStringLiteral("gpg を起動できませんでした: ") + run->process->errorString()});
    });

    FTerminateState = false;
    QTimer Timer1;
    Timer1.setInterval(FWatchdogMs);
    QObject::connect(&Timer1, &QTimer::timeout, [this, run, &Timer1] {
        if (run->ended || run->gaveUp) return;
        // Stopped and marked before the message opens, or the repeating timer could fire again
        // while the message waits for the user.
        Timer1.stop();
        run->gaveUp = true;
        FDialogs.information(kGpgWatchdogText);
        FTerminateState = true;
    });
    Timer1.start();
    run->process->start();
    while (!run->ended && !run->gaveUp) Delay(10);
    Timer1.stop();
    // A run that ends while the watchdog's message is open can have both flags set; it counts as
    // Ended, since its handler has run.
    return run->ended ? TGpgWait::Ended : TGpgWait::GaveUp;
}

void TGpgProcessSlots::finish(const std::shared_ptr<TRun>& run, TGpgEnd end)
{
    if (run->ended) return;
    run->ended = true;
    FRuns.remove(run);
    // Deleted later because finish() can be running inside a signal of this very process.
    run->process->deleteLater();
    end.stopped = FStopping;
    if (run->onEnd) run->onEnd(end);
    FTerminateState = true;
}

void TGpgProcessSlots::stopAll(bool runHandlers)
{
    // A copy, since finish() takes runs off FRuns during the loop.
    const auto runs = FRuns;
    FStopping = true;
    for (const auto& run : runs) {
        if (!runHandlers) {
            run->onEnd = nullptr;
            run->ended = true;
            // Cut before the kill, so that the finished signal it causes reaches no handler.
            QObject::disconnect(run->process, nullptr, nullptr, nullptr);
        }
        run->process->kill();
        run->process->waitForFinished(3000);
        // waitForFinished() normally emits finished, whose handler has then ended the run already;
        // this finish() takes effect for a process still not ended after 3 seconds.
        if (!runHandlers) delete run->process;
        else finish(run, {false, QStringLiteral("gpg を終了しました")});
    }
    if (!runHandlers) FRuns.clear();
    FStopping = false;
}
