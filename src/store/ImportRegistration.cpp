/*
 * Sends each message of an import to one of two writers, chosen in the constructor by whether the
 * session's target is embedded: FRun works on the caller's thread, FParallel hands over to lane
 * threads. Exactly one of the two is set, and the other methods test FRun to tell which.
 */
#include "store/ImportRegistration.h"

#include "store/DmLdb.h"

namespace {
constexpr int kServerLanes = 2;
} // namespace

TImportRegistration::TImportRegistration(TDm_Ldb& session, const TStoreAttachmentParams& params, Dialogs& dialogs,
                                         TRegistrationRun::Reporter reporter)
    : FParams(params), FDialogs(dialogs), FReporter(std::move(reporter))
{
    if (session.target().embedded) {
        FRun = std::make_unique<TRegistrationRun>(session, FReporter);
        FRun->setCommitLimits(FParams.commitEvery, TRegistrationRun::kBulkMilliseconds);
    } else {
        startLanes();
    }
}

TImportRegistration::~TImportRegistration()
{
    finish();
}

void TImportRegistration::startLanes()
{
    FParallel = std::make_unique<TParallelRegistration>(kServerLanes, FParams, FDialogs, FReporter);
}

void TImportRegistration::add(const QString& name, const TRegistrationInput& in)
{
    if (FRun) {
        FRun->add(name, in);
        FRun->commitIfDue();
    } else {
        FParallel->add(name, in);
    }
}

void TImportRegistration::addAndCommit(const QString& name, const TRegistrationInput& in)
{
    if (FRun) {
        FRun->add(name, in);
        FRun->finish();
        return;
    }
    // Each lane commits only when it stops: a set of lanes for this one.
    auto endLanes = [this] {
        FParallel->finish();
        // startLanes replaces the finished set together with its count, so the count is saved
        // first: 2 refused here and 1 in the next set make refused() return 3.
        FParallelRefused += FParallel->refused();
    };
    // The first round commits what was queued before, the second this message alone; both wait for
    // the lane threads to end.
    endLanes();
    startLanes();
    FParallel->add(name, in);
    endLanes();
    startLanes();
}

void TImportRegistration::refuse(const QString& name, const QString& reason)
{
    if (FRun) {
        FRun->refuse(name, reason);
        FRun->commitIfDue();
    } else {
        FParallel->refuse(name, reason);
    }
}

bool TImportRegistration::finish(QString* error)
{
    if (FRun) return FRun->finish(error);
    return FParallel->finish(error);
}

int TImportRegistration::refused() const
{
    return FRun ? FRun->refused() : FParallelRefused + FParallel->refused();
}
