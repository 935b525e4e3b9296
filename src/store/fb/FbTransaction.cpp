/*
 * Builds the parameter blocks for reading, snapshot reading and writing, and wraps one Firebird
 * transaction on the handle that FbAttachment takes out of the Qt driver. A block goes into
 * start(); FTr is then non-zero until commit() or rollback() ends the transaction. A failed call
 * returns false and leaves the reason in FError.
 */
#include "store/fb/FbTransaction.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

isc_db_handle FbAttachment(const QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver()) return 0;
    const QVariant v = db.driver()->handle();
    // The variant carries the handle by value, so its size is compared before the raw bytes are
    // read as an isc_db_handle.
    if (!v.isValid() || v.metaType().sizeOf() != sizeof(isc_db_handle)) return 0;
    return *static_cast<const isc_db_handle*>(v.constData());
}

QByteArray FbReadTpb()
{
    QByteArray tpb;
    tpb += char(isc_tpb_version3);
    tpb += char(isc_tpb_read);
    tpb += char(isc_tpb_read_committed);
    tpb += char(isc_tpb_rec_version);
    tpb += char(isc_tpb_nowait);
    return tpb;
}

QByteArray FbSnapshotReadTpb()
{
    QByteArray tpb;
    tpb += char(isc_tpb_version3);
    tpb += char(isc_tpb_read);
    tpb += char(isc_tpb_concurrency);
    tpb += char(isc_tpb_nowait);
    return tpb;
}

QByteArray FbWriteTpb(int lockTimeoutSeconds)
{
    const quint32 seconds = static_cast<quint32>(qMax(1, lockTimeoutSeconds));
    QByteArray tpb;
    tpb += char(isc_tpb_version3);
    tpb += char(isc_tpb_write);
    tpb += char(isc_tpb_read_committed);
    tpb += char(isc_tpb_rec_version);
    tpb += char(isc_tpb_wait);
    tpb += char(isc_tpb_lock_timeout);
    tpb += char(4);  // the value's length, then the value, low byte first
    // 300 seconds is 0x12c and goes out as 2c 01 00 00, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) tpb += char((seconds >> (8 * i)) & 0xff);
    return tpb;
}

TFbTransaction::~TFbTransaction()
{
    if (FTr) rollback();
}

bool TFbTransaction::start(const QByteArray& tpb)
{
    FError = {};
    // A transaction already running is kept, and the new tpb is ignored.
    if (FTr) return true;
    if (!FDb) {
        FError = FbClientError(QStringLiteral("no database connection"));
        return false;
    }
    ISC_STATUS_ARRAY status{};
    if (isc_start_transaction(status, &FTr, 1, &FDb, static_cast<unsigned short>(tpb.size()), tpb.constData())) {
        FError = FbError(status);
        FTr = 0;
        return false;
    }
    return true;
}

bool TFbTransaction::commit()
{
    FError = {};
    if (!FTr) return true;
    ISC_STATUS_ARRAY status{};
    if (isc_commit_transaction(status, &FTr)) {
        FError = FbError(status);
        return false;  // still open: the caller rolls it back
    }
    FTr = 0;
    return true;
}

bool TFbTransaction::rollback()
{
    // FError is not cleared here, so the error of a failed commit can still be read after the
    // rollback that follows it.
    if (!FTr) return true;
    ISC_STATUS_ARRAY status{};
    if (isc_rollback_transaction(status, &FTr)) {
        // A transaction on a connection that went away ends with it.
        FError = FbError(status);
        // With the handle dropped, start() can begin anew and the destructor does not try again.
        FTr = 0;
        return false;
    }
    FTr = 0;
    return true;
}

bool TFbTransaction::executeImmediate(const QString& sql)
{
    FError = {};
    const QByteArray text = sql.toUtf8();
    ISC_STATUS_ARRAY status{};
    if (isc_dsql_execute_immediate(status, &FDb, &FTr, 0, text.constData(), SQL_DIALECT_V6, nullptr)) {
        FError = FbError(status);
        return false;
    }
    return true;
}
