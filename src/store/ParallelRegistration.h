#pragma once
// Registration over several attachments at once. Under forced writes every
// page a commit writes waits for the disk; with one attachment the import
// waits for each of those writes in turn, while a second attachment's
// writes can be under way at the same time (and its inserts use the other
// core). Each lane is a TRegistrationRun of its own (its own transaction,
// a savepoint per message, its own commits) on a thread of its own; a
// message goes to the lane its key hashes to, so one key never waits on
// another lane's open transaction. Results are handed back in the order
// the messages came, each only after the commit that decided it.
#include "core/SettingsFields.h"
#include "store/RegistrationRun.h"
#include "store/StoreLogin.h"
#include "store/StoreWriteLock.h"

#include <QString>
#include <memory>

class Dialogs;

// What a lane needs to attach to the store on its own thread.
struct TStoreAttachmentParams {
    TSettingsFields fields;  // Ldb_Host1, Ldb_Path1
    QString user;            // the database login's user name
    QString role;            // and the role it logs in under
    // The login the session's own connection succeeded with (in memory
    // only): a server store's lanes log in as it did, without asking.
    TStoreLogin login;
    int lockTimeout = kDefaultLockTimeout;  // seconds
    bool indexBodies = true;
    // Messages a lane commits together (a bulk import's count unless told).
    int commitEvery = TRegistrationRun::kBulkMessages;
};

class TParallelRegistration {
public:
    using TResult = TRegistrationRun::TResult;
    TParallelRegistration(int lanes, const TStoreAttachmentParams& params, Dialogs& dialogs,
                          TRegistrationRun::Reporter reporter);
    ~TParallelRegistration();  // finishes
    TParallelRegistration(const TParallelRegistration&) = delete;
    TParallelRegistration& operator=(const TParallelRegistration&) = delete;

    // Hands a message to its lane; waits while that lane is far behind.
    void add(const QString& name, const TRegistrationInput& in);
    void refuse(const QString& name, const QString& reason);
    // Reports, on the caller's thread, what the lanes' commits have decided.
    void deliver();
    // Commits every lane, stops them and reports the rest. False with the
    // last commit error when a lane's commit or attachment failed.
    bool finish(QString* error = nullptr);

    int inserted() const { return FInserted; }
    int updated() const { return FUpdated; }
    int refused() const { return FRefused; }

private:
    struct TShared;
    struct TLane;
    std::shared_ptr<TShared> FShared;
    std::vector<std::unique_ptr<TLane>> FLanes;
    TRegistrationRun::Reporter FReporter;
    int FNext = 0;      // sequence number of the next message
    int FDelivered = 0; // every result before this one is reported
    bool FFinished = false;
    int FInserted = 0, FUpdated = 0, FRefused = 0;
};
