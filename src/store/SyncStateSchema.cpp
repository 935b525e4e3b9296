/*
 * Builds the statement for the sync state table and runs it on a store that has no such table yet.
 */
#include "store/SyncStateSchema.h"

#include "store/StoreUpgrade.h"

QString SyncStateTableStatement()
{
    return QStringLiteral("CREATE TABLE IMAP_SYNC_STATE ("
                          " ACCOUNT VARCHAR(%1) NOT NULL,"
                          " FOLDER VARCHAR(%2) NOT NULL,"
                          " UIDVALIDITY BIGINT NOT NULL,"
                          " HIGHEST_UID BIGINT NOT NULL,"
                          " CONSTRAINT PK_IMAP_SYNC_STATE PRIMARY KEY (ACCOUNT, FOLDER))")
        .arg(SyncStateWidths::Account)
        .arg(SyncStateWidths::Folder);
}

bool UpgradeSyncStateSchema(QSqlDatabase& db, QString* error)
{
    // A table already there counts as done, so repeating the step changes nothing and error stays
    // untouched.
    if (StoreHasTable(db, QStringLiteral("IMAP_SYNC_STATE"))) return true;
    return ExecCommitted(db, SyncStateTableStatement(), error);
}
