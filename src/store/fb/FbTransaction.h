#pragma once
// A transaction started with a parameter block of our own, on the
// attachment the SQL driver opened. The driver starts every transaction as
// a waiting snapshot with no time limit; a list that stays open must not
// hold such a snapshot (it stops garbage collection for every client), and
// a writer must not wait for ever on another client's row.
#include "store/fb/FbError.h"

#include <QByteArray>

class QSqlDatabase;

// The attachment handle of an open connection of the QIBASE driver; 0 when
// it has none.
isc_db_handle FbAttachment(const QSqlDatabase& db);

// Read only, read committed: the engine does not count it against garbage
// collection, and it never waits for a lock.
QByteArray FbReadTpb();
// Read only, one consistent view of the whole store (a snapshot) that
// never waits: for a body search, whose candidates from the index and
// whose rows from the list must come from the same moment. Unlike the
// read-committed form it holds garbage collection back while it lasts.
QByteArray FbSnapshotReadTpb();
// Read committed writer that waits at most lockTimeoutSeconds for a row
// another transaction holds (at least one second).
QByteArray FbWriteTpb(int lockTimeoutSeconds);

class TFbTransaction {
public:
    explicit TFbTransaction(isc_db_handle db) : FDb(db) {}
    ~TFbTransaction();  // rolls back a transaction still open
    TFbTransaction(const TFbTransaction&) = delete;
    TFbTransaction& operator=(const TFbTransaction&) = delete;

    bool start(const QByteArray& tpb);
    bool commit();
    bool rollback();
    bool active() const { return FTr != 0; }
    // A statement without parameters or rows, run at once.
    bool executeImmediate(const QString& sql);

    isc_db_handle* db() { return &FDb; }
    isc_tr_handle* handle() { return &FTr; }
    const TFbError& error() const { return FError; }

private:
    isc_db_handle FDb = 0;
    isc_tr_handle FTr = 0;
    TFbError FError;
};
