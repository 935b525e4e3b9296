#include "store/bodyindex/BodyIndexSchema.h"

#include "store/StoreListUpgrade.h"
#include "store/StoreUpgrade.h"

namespace {
// The kind picks the lookup in Exists(). The name is in upper case, the form in which Firebird
// stores unquoted identifiers, though the statement may spell it otherwise.
struct TObject {
    enum Kind { Column, Sequence, Table, Index, Trigger } kind;
    const char* name;
    QString statement;
};

// IS DISTINCT FROM treats two NULLs as equal, so a body that was and stays NULL keeps its number.
// A row updated with number 7 before and after but another body ends with NULL; one that goes from
// 7 to 9 keeps 9.
QString ClearNumberTrigger()
{
    // A writer that rewrites a body without giving it a new number (an
    // older program) leaves it unindexed rather than indexed wrongly.
    return QStringLiteral(
        "CREATE OR ALTER TRIGGER Message_IdxTbl_BodyIndex FOR Message_IdxTbl ACTIVE BEFORE UPDATE POSITION 2 AS "
        "BEGIN"
        " IF (NEW.Doc_No IS NOT DISTINCT FROM OLD.Doc_No AND NEW.Doc_No IS NOT NULL) THEN"
        "  IF (NEW.MailBody IS DISTINCT FROM OLD.MailBody) THEN NEW.Doc_No = NULL;"
        "END");
}

const QList<TObject>& Objects()
{
    static const QList<TObject> objects{
        {TObject::Column, "DOC_NO", QStringLiteral("ALTER TABLE Message_IdxTbl ADD Doc_No BIGINT")},
        {TObject::Sequence, "BODY_DOC_SEQ", QStringLiteral("CREATE SEQUENCE BODY_DOC_SEQ")},
        {TObject::Table, "BODY_POSTING",
         QStringLiteral("CREATE TABLE BODY_POSTING ("
                        " GRAM BIGINT NOT NULL,"
                        " FIRST_DOC BIGINT NOT NULL,"
                        " HITS VARCHAR(%1) CHARACTER SET OCTETS NOT NULL,"
                        " CONSTRAINT PK_BODY_POSTING PRIMARY KEY (GRAM, FIRST_DOC))")
             .arg(kPostingRowBytes)},
        {TObject::Table, "BODY_HIT",
         QStringLiteral("CREATE GLOBAL TEMPORARY TABLE BODY_HIT ("
                        " DOC_NO BIGINT NOT NULL,"
                        " CONSTRAINT PK_BODY_HIT PRIMARY KEY (DOC_NO)) ON COMMIT DELETE ROWS")},
        // Bodies that lead a join are only read through: without a key
        // they go in at half the cost.
        {TObject::Table, "BODY_LEAD",
         QStringLiteral("CREATE GLOBAL TEMPORARY TABLE BODY_LEAD (DOC_NO BIGINT NOT NULL) ON COMMIT DELETE ROWS")},
        {TObject::Index, "IX_MESSAGE_IDXTBL_DOC", QStringLiteral("CREATE INDEX IX_Message_IdxTbl_Doc ON Message_IdxTbl (Doc_No)")},
        {TObject::Trigger, "MESSAGE_IDXTBL_BODYINDEX", ClearNumberTrigger()},
    };
    return objects;
}

// The column is looked up in MESSAGE_IDXTBL; the other kinds are found by their own name.
bool Exists(QSqlDatabase& db, const TObject& o)
{
    const QString name = QString::fromLatin1(o.name);
    switch (o.kind) {
    case TObject::Column: return StoreHasColumn(db, QStringLiteral("MESSAGE_IDXTBL"), name);
    case TObject::Sequence: return StoreHasGenerator(db, name);
    case TObject::Table: return StoreHasTable(db, name);
    case TObject::Index: return StoreHasIndex(db, name);
    case TObject::Trigger: return StoreHasTrigger(db, name);
    }
    return false;
}
} // namespace

QStringList BodyIndexSchemaStatements()
{
    QStringList s;
    // The column is left out, so a caller must have Doc_No in its table before it runs these.
    for (const TObject& o : Objects())
        if (o.kind != TObject::Column) s << o.statement;
    return s;
}

bool UpgradeBodyIndexSchema(QSqlDatabase& db, QString* error)
{
    // An index without offsets (its rows in DOCS) cannot decide a keyword.
    // Every body waits to be indexed again, first, so that a stop between
    // the two leaves no number that the new table lacks the pairs of.
    if (StoreHasTable(db, QStringLiteral("BODY_POSTING")) &&
        StoreHasColumn(db, QStringLiteral("BODY_POSTING"), QStringLiteral("DOCS")) &&
        (!ExecCommitted(db, QStringLiteral("update Message_IdxTbl set Doc_No = null where Doc_No is not null"), error) ||
         !ExecCommitted(db, QStringLiteral("DROP TABLE BODY_POSTING"), error)))
        return false;
    for (const TObject& o : Objects())
        if (!Exists(db, o) && !ExecCommitted(db, o.statement, error)) return false;
    // The view is the list step's to make when it lacks the preview too;
    // it is made then with the number.
    const bool viewHasPreview = StoreHasColumn(db, QStringLiteral("MAIL_VIEW"), QStringLiteral("MAILBODY_PREVIEW"));
    if (viewHasPreview && !StoreHasColumn(db, QStringLiteral("MAIL_VIEW"), QStringLiteral("DOC_NO")))
        return ExecCommitted(db, MailViewStatement(), error);
    return true;
}
