#include "store/StoreSchema.h"

#include "store/StoreListUpgrade.h"
#include "store/SyncStateSchema.h"
#include "store/bodyindex/BodyIndexSchema.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include "store/fb/FbError.h"

#include <ibase.h>

const QStringList& StoreSchemaStatements()
{
    static const QStringList statements{
        QStringLiteral(
            "CREATE TABLE Message_IdxTbl ("
            " Message_ID VARCHAR(256) NOT NULL,"
            " Message_Date TIMESTAMP NOT NULL,"
            " Account_Key VARCHAR(256),"
            " Sender_Name VARCHAR(64),"
            " Sender_Address VARCHAR(256),"
            " Recieve_Name VARCHAR(64),"
            " Recieve_Address VARCHAR(256),"
            " Message_Subject VARCHAR(256),"
            " Message_dtype VARCHAR(1),"
            " Message_ftype VARCHAR(1),"
            " MailBody BLOB SUB_TYPE TEXT,"
            " Message_Preview VARCHAR(200),"
            " Message_FileName VARCHAR(256),"
            " Doc_No BIGINT,"
            " CONSTRAINT PK_Message_IdxTbl PRIMARY KEY (Message_ID, Message_Date))"),
        QStringLiteral(
            "CREATE TABLE Message_DatTBL ("
            " Message_ID VARCHAR(256) NOT NULL,"
            " Message_Date TIMESTAMP NOT NULL,"
            " Message_FileName VARCHAR(256),"
            " Message_FileExt VARCHAR(16),"
            " MailDat BLOB SUB_TYPE BINARY,"
            " CONSTRAINT PK_Message_DatTBL PRIMARY KEY (Message_ID, Message_Date))"),
        // The list comes back newest first by walking this index, so the
        // first screen appears without sorting the whole table.
        QStringLiteral("CREATE DESCENDING INDEX IX_Message_IdxTbl_Newest ON Message_IdxTbl (Message_Date, Message_ID)"),
        MailViewStatement(),
    };
    static const QStringList all =
        statements + ListSchemaStatements() + BodyIndexSchemaStatements() + QStringList{SyncStateTableStatement()};
    return all;
}

namespace {
// Quotes a text for a string literal of the CREATE DATABASE statement,
// which takes no parameters.
QByteArray Literal(const QString& text)
{
    QByteArray s = text.toUtf8();
    // A quote inside the text is doubled so that it does not end the literal: /mail/it's.fdb
    // becomes '/mail/it''s.fdb'.
    s.replace('\'', "''");
    return '\'' + s + '\'';
}
} // namespace

namespace {
bool CreateWithSchema(const TConnectionTarget& target, const TStoreLogin& login, QString* error)
{
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    // Reads the reason from status before cleaning up, and the cleanup calls write to an array of
    // their own so they cannot overwrite it. The rollback comes before the detach, which Firebird
    // refuses while a transaction is open. Handles still zero are skipped.
    auto fail = [&](const QString& what) {
        if (error) *error = what + QStringLiteral(": ") + FbErrorText(status);
        ISC_STATUS_ARRAY ignore{};
        if (tr) isc_rollback_transaction(ignore, &tr);
        if (db) isc_detach_database(ignore, &db);
        return false;
    };

    QByteArray create = "CREATE DATABASE " + Literal(target.connectString());
    if (!login.user.isEmpty()) create += " USER " + Literal(login.user);
    if (!login.password.isEmpty()) create += " PASSWORD " + Literal(login.password);
    create += " PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8";
    // No database is attached yet, so both handles are zero; on success db holds the attachment to
    // the new database. A nonzero return means failure, here and in the calls below.
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, create.constData(), SQL_DIALECT_V6, nullptr))
        return fail(QStringLiteral("CREATE DATABASE"));

    for (const QString& statement : StoreSchemaStatements()) {
        // Each statement has its own transaction because Firebird completes a definition at
        // commit, and the index and view need the finished table. The commit sets tr back to zero,
        // so a later failure does not roll back a finished transaction.
        if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr)) return fail(QStringLiteral("start transaction"));
        const QByteArray sql = statement.toUtf8();
        // The first three words name the failed statement in the message, such as "CREATE TABLE
        // Message_IdxTbl".
        if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), SQL_DIALECT_V6, nullptr))
            return fail(statement.section(QLatin1Char(' '), 0, 2));
        if (isc_commit_transaction(status, &tr)) return fail(QStringLiteral("commit"));
    }
    // The file has to be let go here, before CreateStoreDatabase renames it.
    isc_detach_database(status, &db);
    return true;
}

} // namespace

bool CreateStoreDatabase(const TConnectionTarget& target, const TStoreLogin& login, QString* error)
{
    if (!target.embedded) return CreateWithSchema(target, login, error);
    // Built under a temporary name and renamed when complete, so a run cut
    // short never leaves a database without its tables at the real path.
    if (QFileInfo::exists(target.path)) {
        if (error) *error = QStringLiteral("%1 already exists").arg(target.path);
        return false;
    }
    TConnectionTarget temp = target;
    // The temporary file lies in the same folder, so the rename does not cross file systems, and
    // the process id keeps two running programs apart: mail.fdb in process 4321 becomes
    // mail.fdb.creating-4321.
    temp.path = target.path + QStringLiteral(".creating-%1").arg(QCoreApplication::applicationPid());
    // A file left by an earlier process with the same id would make CREATE DATABASE fail.
    QFile::remove(temp.path);
    if (!CreateWithSchema(temp, login, error)) {
        QFile::remove(temp.path);
        return false;
    }
    // QFile::rename does not overwrite, so a file that appeared at the real path since the check
    // above is kept and the new one is dropped.
    if (!QFile::rename(temp.path, target.path)) {
        if (error) *error = QStringLiteral("cannot rename %1 to %2").arg(temp.path, target.path);
        QFile::remove(temp.path);
        return false;
    }
    return true;
}
