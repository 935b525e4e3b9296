#pragma once
// The store as the store subcommands open it: --db PATH [--host HOST], or
// else the settings file's database (the first-start default included).
#include "store/DmLdb.h"
#include "core/SettingsFields.h"
#include "store/StoreHost.h"
#include "store/ParallelRegistration.h"

#include <QDateTime>
#include <QStringList>
#include <memory>

struct TCliContext;
class TCliArgs;

class TStoreSession {
public:
    // Takes --db and --host out of args (a problem stays in args' error).
    // A command whose --host names another server calls the store's host
    // option something else (hostOption).
    void configure(TCliContext& ctx, TCliArgs& args, const QString& hostOption = QStringLiteral("--host"));
    // Connects; create makes a missing embedded database file. false, with
    // the reason on stderr, when the store cannot be opened.
    bool open(bool create);
    TDm_Ldb& store() { return *FStore; }
    // A store is made by init, and on a first start (no DBPath in the
    // settings file and no --db) where the program's own default is meant.
    // A file named by --db or by the settings that is missing (a typing
    // slip, a disk not mounted, a moved file) is reported instead: a new
    // empty store there would look like lost mail.
    bool mayCreate() const { return !FExplicitDb && !FFields.DBPathInFile; }
    // The same store and login, for another attachment on another thread
    // (after open(): the login is the one that succeeded).
    TStoreAttachmentParams attachmentParams() const
    {
        return {FFields, FUser, FRole, FStore->sessionLogin(), FStore->lockTimeout(), FStore->indexBodies()};
    }

private:
    TSettingsFields FFields;
    TPlainStoreHost FHost;
    QString FUser;
    QString FRole;
    std::unique_ptr<TDm_Ldb> FStore;
    bool FExplicitDb = false;
};

// Takes the stored-message key "--id ID --date TEXT" out of args; a missing
// option or a date that does not convert is left as args' error.
void TakeStoredKey(TCliArgs& args, QString* id, QDateTime* date);
