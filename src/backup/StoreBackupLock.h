#pragma once
// The store's database as a live database of the backup: a copy of its file
// is taken inside Firebird's backup lock, through an attachment of its own
// so that the lock is committed at once, whatever transaction the store has
// open (a batch intake, for one).
//
// The attachment marks itself as a backup of ours with a session context
// variable, which MON$CONTEXT_VARIABLES shows exactly as long as it lives.
// A store found in the backup state with no such attachment was left so by
// a backup that was killed: its state is ended before the new one begins.
#include "backup/BackupRun.h"
#include "core/Dialogs.h"
#include "core/SettingsFields.h"
#include "store/StoreHost.h"
#include "store/StoreLogin.h"
#include "store/StoreTarget.h"

#include <QString>
#include <memory>

class TDm_Ldb;

class TStoreBackupLock : public ILiveDatabase {
public:
    // user and role: the database login's, as the store's own attachment
    // logs in ([MailDB] User and Role).
    TStoreBackupLock(TDm_Ldb& store, QString user = QStringLiteral("SYSDBA"), QString role = QString());
    ~TStoreBackupLock() override;

    // nbackup, which turns a copy taken under the lock into a database of
    // its own ("nbackup -F"); found on PATH unless set.
    void setNbackupProgram(const QString& program) { FNbackup = program; }

    // The store's file: embedded, or on a server of this machine, whose
    // files are the ones the browser shows.
    bool holds(const QString& path) override;
    // Takes the store's target and login, so the lock's attachment can be
    // made on a worker thread without asking anyone; called before a run is
    // planned, on the store's thread.
    void prepare() override;
    bool beginBackup(QString* reason, QString* note) override;
    bool endBackup(QString* reason) override;
    bool fixUpCopy(const QString& path, QString* reason) override;

private:
    bool run(const QString& statement, QString* reason);
    // Marks the attachment as a backup of ours; *stale when the store is in
    // the backup state and no other backup of ours is attached.
    bool markAndCheck(QString* reason, bool* stale);
    bool attach(QString* reason);
    void detach();
    TDm_Ldb& FStore;
    QString FUser, FRole;
    TConnectionTarget FTarget;
    TStoreLogin FLogin;
    bool FPrepared = false;
    // The lock's attachment, made and let go on the thread that runs it.
    TSettingsFields FFields;
    TPlainStoreHost FHost;
    TConsoleDialogs FNoDialogs;
    std::unique_ptr<TDm_Ldb> FAttachment;
    QString FConnectionName;
    QString FNbackup = QStringLiteral("nbackup");
};

// The name of the session context variable a backup attachment carries.
inline constexpr char kBackupMarker[] = "QUILLBOX_BACKUP";

// True when host names this machine (loopback, or its own name).
bool IsThisMachine(const QString& host);
