#include "store/bodyindex/BodyIndexBuild.h"

#include "store/StoreWriteLock.h"

namespace {
struct TUnindexed {
    // The row's place, which stays its own within the transaction: its key
    // would not do, as the date comes back to the millisecond and the
    // engine keeps a tenth of one more (a row stored so could never be
    // numbered, and the build would read it again for ever).
    QByteArray dbKey;
    QVariant body;  // as read: null stays null for the check below
};
} // namespace

TBodyIndexBuilder::TBodyIndexBuilder(isc_db_handle db, int lockTimeoutSeconds)
    : FDb(db), FLockTimeout(lockTimeoutSeconds), FWriter(db)
{
}

bool TBodyIndexBuilder::countPending(qint64* pending, QString* error)
{
    TFbTransaction tr(FDb);
    TFbStatement q(FDb);
    if (!tr.start(FbReadTpb())) {
        *error = tr.error().text;
        return false;
    }
    if (!q.prepare(tr, QStringLiteral("select count(*) from Message_IdxTbl where Doc_No is null")) || !q.execute(tr) ||
        !q.fetch()) {
        *error = q.error().text;
        return false;
    }
    *pending = q.value(0).toLongLong();
    q.closeCursor();
    tr.commit();
    return true;
}

bool TBodyIndexBuilder::step(int rows, int* done, QString* error)
{
    *done = 0;
    TFbTransaction tr(FDb);
    if (!tr.start(FbWriteTpb(FLockTimeout))) {
        *error = WriteErrorText(tr.error(), FLockTimeout);
        return false;
    }
    auto fail = [&](const TFbError& e) {
        *error = WriteErrorText(e, FLockTimeout);
        tr.rollback();
        FWriter.transactionEnded(false);
        return false;
    };
    std::vector<TUnindexed> batch;
    {
        TFbStatement q(FDb);
        if (!q.prepare(tr, QStringLiteral("select first %1 RDB$DB_KEY, MailBody from Message_IdxTbl"
                                          " where Doc_No is null").arg(rows)) ||
            !q.execute(tr))
            return fail(q.error());
        while (q.fetch()) batch.push_back({q.value(0).toByteArray(), q.value(1)});
        if (q.error().isSet()) return fail(q.error());
    }
    if (batch.empty()) {
        tr.commit();
        return true;
    }
    if (FAfterRead) FAfterRead();
    // The number goes only to the body that was read: a writer that knows
    // no index may have replaced it since (and committed), and pairs of the
    // old body under the row's number would hide the new one from searches
    // for good.
    TFbStatement number(FDb);
    if (!number.prepare(tr, QStringLiteral("update Message_IdxTbl set Doc_No = :Doc where RDB$DB_KEY = :Place"
                                           " and Doc_No is null and MailBody is not distinct from :Body")))
        return fail(number.error());
    int indexed = 0;
    for (const TUnindexed& row : batch) {
        qint64 doc = 0;
        if (!FWriter.nextDoc(tr, &doc)) return fail(FWriter.error());
        if (!number.execute(tr, {{QStringLiteral("Doc"), doc}, {QStringLiteral("Place"), row.dbKey},
                                 {QStringLiteral("Body"), row.body}}))
            return fail(number.error());
        // Another writer numbered it meanwhile, with its own postings, or
        // rewrote it: the next step reads the new body.
        if (number.rowsAffected() == 0) continue;
        FWriter.add(doc, row.body.toString());
        ++indexed;
    }
    if (!FWriter.flush(tr)) return fail(FWriter.error());
    if (!tr.commit()) return fail(tr.error());
    FWriter.transactionEnded(true);
    // A row the update could not number (held by another writer) would be
    // read again by the next step: count the step by what it read.
    *done = indexed > 0 ? indexed : static_cast<int>(batch.size());
    return true;
}

bool TBodyIndexBuilder::clear(QString* error)
{
    TFbTransaction tr(FDb);
    if (!tr.start(FbWriteTpb(FLockTimeout))) {
        *error = WriteErrorText(tr.error(), FLockTimeout);
        return false;
    }
    for (const QString& sql : {QStringLiteral("delete from BODY_POSTING"),
                               QStringLiteral("update Message_IdxTbl set Doc_No = null where Doc_No is not null")}) {
        TFbStatement q(FDb);
        if (!q.prepare(tr, sql) || !q.execute(tr)) {
            *error = WriteErrorText(q.error(), FLockTimeout);
            tr.rollback();
            return false;
        }
    }
    if (!tr.commit()) {
        *error = WriteErrorText(tr.error(), FLockTimeout);
        return false;
    }
    FWriter.transactionEnded(false);
    return true;
}

bool RunBodyIndexBuild(TBodyIndexBuilder& builder, const std::function<bool(qint64, qint64)>& progress,
                       TBodyIndexRun* run, QString* error)
{
    *run = {};
    if (!builder.countPending(&run->total, error)) return false;
    if (!progress(0, run->total)) {
        run->stopped = true;
        return true;
    }
    for (;;) {
        int done = 0;
        if (!builder.step(TBodyIndexBuilder::kStepRows, &done, error)) return false;
        if (done == 0) return true;
        run->indexed += done;
        // Bodies registered meanwhile are taken in too.
        if (run->indexed > run->total) run->total = run->indexed;
        if (!progress(run->indexed, run->total)) {
            run->stopped = true;
            return true;
        }
    }
}
