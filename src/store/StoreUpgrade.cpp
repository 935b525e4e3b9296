#include "store/StoreUpgrade.h"

#include "store/StoreListUpgrade.h"
#include "store/SyncStateSchema.h"
#include "store/bodyindex/BodyIndexSchema.h"

#include <QSqlError>
#include <QSqlQuery>

const QList<TStoreUpgradeStep>& StoreUpgradeSteps()
{
    static const QList<TStoreUpgradeStep> steps{
        // Before the list step, whose view names the body number.
        {"body index", &UpgradeBodyIndexSchema},
        {"list sort keys and preview", &UpgradeListSortAndPreview},
        {"mail server sync state", &UpgradeSyncStateSchema},
    };
    return steps;
}

namespace {
// The steps read the system tables with a score of statements, on every
// open; a store whose stamp says every step has run skips them. Raise it
// with every new step, and when a step gains an object. A sequence, so
// reading it is one statement and setting it needs no schema change.
constexpr qint64 kSchemaStamp = 3;
const QString kStampName = QStringLiteral("QB_SCHEMA_STAMP");

qint64 SchemaStamp(QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // A store without the sequence (older, or made by hand) reads as 0.
    if (!q.exec(QStringLiteral("select gen_id(%1, 0) from rdb$database").arg(kStampName)) || !q.next()) return 0;
    return q.value(0).toLongLong();
}

bool SetSchemaStamp(QSqlDatabase& db, QString* error)
{
    if (!StoreHasGenerator(db, kStampName) && !ExecCommitted(db, QStringLiteral("CREATE SEQUENCE %1").arg(kStampName), error))
        return false;
    // The value is taken as the row is fetched; a sequence is outside transactions.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("select gen_id(%1, %2 - gen_id(%1, 0)) from rdb$database").arg(kStampName).arg(kSchemaStamp)) &&
        q.next() && q.value(0).toLongLong() == kSchemaStamp)
        return true;
    if (error) *error = q.lastError().text();
    return false;
}
} // namespace

bool RunStoreUpgrades(QSqlDatabase& db, QString* error)
{
    if (SchemaStamp(db) >= kSchemaStamp) return true;
    for (const TStoreUpgradeStep& step : StoreUpgradeSteps()) {
        QString reason;
        if (step.apply(db, &reason)) continue;
        if (error) *error = QStringLiteral("%1: %2").arg(QString::fromUtf8(step.name), reason.isEmpty() ? QStringLiteral("failed") : reason);
        return false;
    }
    QString reason;
    if (SetSchemaStamp(db, &reason)) return true;
    if (error) *error = QStringLiteral("schema stamp: ") + reason;
    return false;
}

namespace {
TUpgradeProgressSink& Sink()
{
    static TUpgradeProgressSink sink;
    return sink;
}

bool Exists(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) return false;
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values.at(i));
    // One row is enough to answer. A query that cannot be prepared or run also gives false, so
    // false alone does not prove that the object is missing.
    const bool found = q.exec() && q.next();
    q.finish();
    return found;
}
} // namespace

void SetUpgradeProgressSink(TUpgradeProgressSink sink)
{
    Sink() = std::move(sink);
}

void ReportUpgradeProgress(const QString& text)
{
    // Calling an empty std::function throws, so the sink is tested first; setting an empty sink
    // turns the reports off again.
    if (Sink()) Sink()(text);
}

bool StoreHasColumn(QSqlDatabase& db, const QString& table, const QString& column)
{
    // Firebird stores unquoted names in upper case, so Message_IdxTbl from the schema is found as
    // MESSAGE_IDXTBL.
    return Exists(db, QStringLiteral("select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = ? and RDB$FIELD_NAME = ?"),
                  {table.toUpper(), column.toUpper()});
}

bool StoreHasIndex(QSqlDatabase& db, const QString& index)
{
    return Exists(db, QStringLiteral("select 1 from RDB$INDICES where RDB$INDEX_NAME = ?"), {index.toUpper()});
}

bool StoreHasTable(QSqlDatabase& db, const QString& table)
{
    return Exists(db, QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = ?"), {table.toUpper()});
}

bool StoreHasGenerator(QSqlDatabase& db, const QString& generator)
{
    return Exists(db, QStringLiteral("select 1 from RDB$GENERATORS where RDB$GENERATOR_NAME = ?"), {generator.toUpper()});
}

bool StoreHasTrigger(QSqlDatabase& db, const QString& trigger)
{
    return Exists(db, QStringLiteral("select 1 from RDB$TRIGGERS where RDB$TRIGGER_NAME = ?"), {trigger.toUpper()});
}

bool ExecCommitted(QSqlDatabase& db, const QString& sql, QString* error, int* rowsAffected)
{
    if (!db.transaction()) {
        if (error) *error = db.lastError().text();
        return false;
    }
    int rows = 0;
    {
        // The query lives in an inner block so that it is destroyed, and its statement released,
        // before the commit.
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            if (error) *error = q.lastError().text();
            q.finish();
            db.rollback();
            return false;
        }
        // The count has to be read while the query exists.
        if (rowsAffected) rows = q.numRowsAffected();
    }
    if (!db.commit()) {
        if (error) *error = db.lastError().text();
        db.rollback();
        return false;
    }
    // Handed out only after the commit, so a failed call leaves the caller's number as it was.
    if (rowsAffected) *rowsAffected = rows;
    return true;
}
