#pragma once
// The store's database as a live database of the backup: a copy of its file
// is taken inside Firebird's backup lock, through an attachment of its own
// so that the lock is committed at once, whatever transaction the store has
// open (a batch intake, for one).
#include "backup/BackupRun.h"

#include <QString>

class TDm_Ldb;

class TStoreBackupLock : public ILiveDatabase {
public:
    explicit TStoreBackupLock(TDm_Ldb& store);
    ~TStoreBackupLock() override;

    // nbackup, which turns a copy taken under the lock into a database of
    // its own ("nbackup -F"); found on PATH unless set.
    void setNbackupProgram(const QString& program) { FNbackup = program; }

    // The store's file: embedded, or on a server of this machine, whose
    // files are the ones the browser shows.
    bool holds(const QString& path) override;
    bool beginBackup(QString* reason) override;
    bool endBackup(QString* reason) override;
    bool fixUpCopy(const QString& path, QString* reason) override;

private:
    bool run(const QString& statement, QString* reason);
    void detach();
    TDm_Ldb& FStore;
    QString FConnectionName;
    QString FNbackup = QStringLiteral("nbackup");
};

// True when host names this machine (loopback, or its own name).
bool IsThisMachine(const QString& host);
