#pragma once
// The writer behind a bulk import. On a server store the messages go
// through several attachments at once (TParallelRegistration). On an
// embedded store they go through the session's own attachment, on the
// caller's thread, one writer only: the embedded engine lives inside our
// process, and a kill of that process while two of its attachments were
// writing left the file with pages claimed twice (see
// docs/developer-store-crash.md). One writer is killed as safely as isql.
#include "store/ParallelRegistration.h"
#include "store/RegistrationRun.h"

#include <memory>

// The refusals of a message before registration, the same on every road in.
inline const QString kNotAFileText = QStringLiteral("not a file");
inline const QString kUnreadableMessageText = QStringLiteral("the file could not be read as a message");

class TImportRegistration {
public:
    using TResult = TRegistrationRun::TResult;
    TImportRegistration(TDm_Ldb& session, const TStoreAttachmentParams& params, Dialogs& dialogs,
                        TRegistrationRun::Reporter reporter);
    ~TImportRegistration();

    void add(const QString& name, const TRegistrationInput& in);
    // Registers and commits at once: for a message whose file the next read
    // removes (an Outlook item's copy in mail_dat).
    void addAndCommit(const QString& name, const TRegistrationInput& in);
    void refuse(const QString& name, const QString& reason);
    // Commits what is pending and reports the rest. False with the last
    // commit error.
    bool finish(QString* error = nullptr);
    int refused() const;

private:
    void startLanes();
    TStoreAttachmentParams FParams;
    Dialogs& FDialogs;
    TRegistrationRun::Reporter FReporter;
    std::unique_ptr<TRegistrationRun> FRun;              // embedded
    std::unique_ptr<TParallelRegistration> FParallel;    // server
    int FParallelRefused = 0;  // of lane sets already finished
};
