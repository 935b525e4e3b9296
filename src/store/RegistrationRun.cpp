/*
 * Queues a result for each message and releases it only when a commit has settled it. Both add and
 * refuse append to one queue; commit, reached through commitIfDue, finish or the destructor, ends
 * the batch, then drains the queue in order through report, which counts and calls the reporter.
 */
#include "store/RegistrationRun.h"

#include <QElapsedTimer>
#include <memory>

namespace {
TRegistrationRun::Clock SteadyClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}
} // namespace

TRegistrationRun::TRegistrationRun(TDm_Ldb& store, Reporter reporter, Clock clock)
    : FBatch(store), FReporter(std::move(reporter)), FClock(clock ? std::move(clock) : SteadyClock())
{
    FLastCommit = FClock();
}

TRegistrationRun::~TRegistrationRun()
{
    // The reporter may be called from here, so whatever it refers to must outlive the run.
    finish();
}

TRegisterOutcome TRegistrationRun::add(const QString& name, const TRegistrationInput& in)
{
    const TRegisterOutcome r = FBatch.add(in);
    FQueue.append({name, r.result, r.ok() ? QString() : r.message.simplified()});
    return r;
}

void TRegistrationRun::refuse(const QString& name, const QString& reason)
{
    // Nothing reaches the batch, whose commit succeeds when no transaction is open, so refusals
    // alone still get reported.
    FQueue.append({name, TRegisterResult::FileError, reason});
}

void TRegistrationRun::commitIfDue()
{
    // Refusals alone also wait no longer than a batch would.
    if (FBatch.pending() >= FMaxMessages || FClock() - FLastCommit >= FMaxMilliseconds) commit();
}

bool TRegistrationRun::finish(QString* error)
{
    const bool ok = commit();
    if (!ok && error) *error = FLastError;
    return ok;
}

bool TRegistrationRun::commit()
{
    QString error;
    const bool committed = FBatch.commit(&error);
    if (!committed) {
        FLastError = error.isEmpty() ? QStringLiteral("commit failed") : error;
        ++FFailedCommits;
    }
    FLastCommit = FClock();
    // Emptied before reporting, so a reporter that adds messages fills a fresh queue.
    const QList<TResult> queue = std::exchange(FQueue, {});
    for (TResult r : queue) {
        // After a failed commit, a queue of Inserted, BadDate, Updated counts as three refused.
        if (r.stored() && !committed) {
            r.result = TRegisterResult::IndexFailed;
            r.reason = IndexFailureText(FLastError).simplified();
        }
        report(std::move(r));
    }
    return committed;
}

void TRegistrationRun::report(TResult r)
{
    if (r.result == TRegisterResult::Inserted) ++FInserted;
    else if (r.result == TRegisterResult::Updated) ++FUpdated;
    else ++FRefused;
    if (FReporter) FReporter(r);
}
