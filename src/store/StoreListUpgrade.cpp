#include "store/StoreListUpgrade.h"

#include "store/StoreUpgrade.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
// Index-row column and the short name its two indexes carry.
struct TSortColumn {
    const char* column;
    const char* tag;
};
// Text columns sort without regard to case, so their indexes are on UPPER():
// Firebird walks an expression index when the order matches it exactly.
constexpr TSortColumn kTextColumns[] = {
    {"Message_ID", "ID"},           {"Account_Key", "ACCOUNT"},     {"Sender_Name", "SNAME"},
    {"Sender_Address", "SADDR"},    {"Recieve_Name", "RNAME"},      {"Recieve_Address", "RADDR"},
    {"Message_Subject", "SUBJECT"}, {"Message_FileName", "FILE"},
};
// Created last: its presence says the step has run to its end.
const QString kLastIndex = QStringLiteral("IX_LIST_FILE_D");

QStringList IndexStatements()
{
    QStringList s;
    // The newest-first index exists from the start; this is its mirror.
    s << QStringLiteral("CREATE INDEX IX_Message_IdxTbl_Oldest ON Message_IdxTbl (Message_Date, Message_ID)");
    for (const TSortColumn& c : kTextColumns) {
        const QString tag = QString::fromLatin1(c.tag), column = QString::fromLatin1(c.column);
        s << QStringLiteral("CREATE INDEX IX_LIST_%1_A ON Message_IdxTbl COMPUTED BY (UPPER(%2))").arg(tag, column);
        s << QStringLiteral("CREATE DESCENDING INDEX IX_LIST_%1_D ON Message_IdxTbl COMPUTED BY (UPPER(%2))").arg(tag, column);
    }
    return s;
}

QString IndexName(const QString& statement)
{
    const QStringList words = statement.split(QLatin1Char(' '));
    const qsizetype at = words.indexOf(QStringLiteral("INDEX"));
    return at >= 0 && at + 1 < words.size() ? words.at(at + 1) : QString();
}

QStringList TriggerStatements()
{
    return {
        // Every writer, this program or an older one, gets the preview.
        // Never NULL, so an upgrade can tell the rows it has filled.
        QStringLiteral(
            "CREATE OR ALTER TRIGGER Message_IdxTbl_Preview FOR Message_IdxTbl ACTIVE BEFORE INSERT OR UPDATE POSITION 0 AS "
            "BEGIN NEW.Message_Preview = COALESCE(CAST(SUBSTRING(NEW.MailBody FROM 1 FOR %1) AS VARCHAR(%1)), ''); END")
            .arg(kBodyPreviewChars),
        // The file name follows the file row; the guard makes the common
        // case (already equal) a key lookup without a write.
        QStringLiteral(
            "CREATE OR ALTER TRIGGER Message_DatTBL_FileName FOR Message_DatTBL ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0 AS "
            "BEGIN "
            " IF (DELETING) THEN"
            "  UPDATE Message_IdxTbl SET Message_FileName = NULL"
            "   WHERE Message_ID = OLD.Message_ID AND Message_Date = OLD.Message_Date AND Message_FileName IS NOT NULL;"
            " ELSE"
            "  UPDATE Message_IdxTbl SET Message_FileName = NEW.Message_FileName"
            "   WHERE Message_ID = NEW.Message_ID AND Message_Date = NEW.Message_Date"
            "   AND Message_FileName IS DISTINCT FROM NEW.Message_FileName;"
            "END"),
        // An index row written after its file row takes the name at once.
        QStringLiteral(
            "CREATE OR ALTER TRIGGER Message_IdxTbl_FileName FOR Message_IdxTbl ACTIVE BEFORE INSERT POSITION 1 AS "
            "BEGIN"
            " IF (NEW.Message_FileName IS NULL) THEN"
            "  NEW.Message_FileName = (SELECT d.Message_FileName FROM Message_DatTBL d"
            "   WHERE d.Message_ID = NEW.Message_ID AND d.Message_Date = NEW.Message_Date);"
            "END"),
    };
}

bool AddColumn(QSqlDatabase& db, const QString& column, const QString& type, QString* error)
{
    if (StoreHasColumn(db, QStringLiteral("MESSAGE_IDXTBL"), column)) return true;
    return ExecCommitted(db, QStringLiteral("ALTER TABLE Message_IdxTbl ADD %1 %2").arg(column, type), error);
}

bool ViewHasPreview(QSqlDatabase& db)
{
    return StoreHasColumn(db, QStringLiteral("MAIL_VIEW"), QStringLiteral("MAILBODY_PREVIEW"));
}

// Fills preview and file name of the rows an older version wrote, a batch
// per transaction: a long fill can be cut short and goes on at the next open.
bool FillRows(QSqlDatabase& db, QString* error)
{
    int total = 0;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("select count(*) from Message_IdxTbl where Message_Preview is null")) || !q.next()) {
            if (error) *error = q.lastError().text();
            return false;
        }
        total = q.value(0).toInt();
        q.finish();
    }
    constexpr int kRowsPerBatch = 5000;
    int done = 0;
    while (done < total) {
        int rows = 0;
        // The preview comes from the trigger, which runs on this update too.
        if (!ExecCommitted(db,
                           QStringLiteral("update Message_IdxTbl i set Message_FileName = "
                                          "(select d.Message_FileName from Message_DatTBL d"
                                          " where d.Message_ID = i.Message_ID and d.Message_Date = i.Message_Date)"
                                          " where i.Message_Preview is null rows %1")
                               .arg(kRowsPerBatch),
                           error, &rows))
            return false;
        if (rows <= 0) break;
        done += rows;
        ReportUpgradeProgress(QStringLiteral("一覧用の本文冒頭とファイル名を準備しています %1 / %2").arg(done).arg(total));
    }
    return true;
}
} // namespace

QString MailViewStatement()
{
    // One stream over the index row: every list order is a walk of one of
    // its indexes, and an index row without its file row still shows (and
    // can be deleted).
    return QStringLiteral(
        "CREATE OR ALTER VIEW MAIL_VIEW (MESSAGE_ID, MESSAGE_DATE, ACCOUNT_KEY, SENDER_NAME, SENDER_ADDRESS,"
        " RECIEVE_NAME, RECIEVE_ADDRESS, MESSAGE_SUBJECT, MESSAGE_FILENAME, MAILBODY, MAILBODY_PREVIEW, DOC_NO) AS"
        " SELECT i.Message_ID, i.Message_Date, i.Account_Key, i.Sender_Name, i.Sender_Address,"
        " i.Recieve_Name, i.Recieve_Address, i.Message_Subject, i.Message_FileName, i.MailBody, i.Message_Preview, i.Doc_No"
        " FROM Message_IdxTbl i");
}

QStringList ListSchemaStatements()
{
    return TriggerStatements() + IndexStatements();
}

bool UpgradeListSortAndPreview(QSqlDatabase& db, QString* error)
{
    if (StoreHasIndex(db, kLastIndex)) return true;
    if (!AddColumn(db, QStringLiteral("Message_Preview"), QStringLiteral("VARCHAR(%1)").arg(kBodyPreviewChars), error)) return false;
    if (!AddColumn(db, QStringLiteral("Message_FileName"), QStringLiteral("VARCHAR(256)"), error)) return false;
    for (const QString& s : TriggerStatements())
        if (!ExecCommitted(db, s, error)) return false;
    if (!FillRows(db, error)) return false;
    if (!ViewHasPreview(db) && !ExecCommitted(db, MailViewStatement(), error)) return false;
    for (const QString& s : IndexStatements()) {
        if (StoreHasIndex(db, IndexName(s))) continue;
        ReportUpgradeProgress(QStringLiteral("並べ替え用の索引を作成しています (%1)").arg(IndexName(s)));
        if (!ExecCommitted(db, s, error)) return false;
    }
    return true;
}
