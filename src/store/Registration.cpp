#include "store/Registration.h"

#include "store/DmLdb.h"
#include "store/StoreSchema.h"
#include "store/StoreWriteLock.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <iberror.h>

namespace RegistrationSql {
const QString IndexInsert = QStringLiteral(
    "insert into Message_IdxTbl (Message_ID,Message_Date,Account_Key,Sender_Name,Sender_Address,Recieve_Name,"
    "Recieve_Address,Message_Subject,Message_dtype,Message_ftype,MailBody,Message_FileName,Doc_No) values (:Message_ID,"
    ":Message_Date,:Account_Key,:Sender_Name,:Sender_Address,:Recieve_Name,:Recieve_Address,:Message_Subject,:Message_dtype,"
    ":Message_ftype,:MailBody,:Message_FileName,:Doc_No)");
const QString IndexUpdate = QStringLiteral(
    "update Message_IdxTbl set Account_Key = :Account_Key,Sender_Name  = :Sender_Name,Sender_Address = "
    ":Sender_Address,Recieve_Name = :Recieve_Name, Recieve_Address  = :Recieve_Address,Message_Subject = "
    ":Message_Subject,Message_dtype = :Message_dtype, Message_ftype = :Message_ftype, MailBody  = :MailBody, "
    "Message_FileName = :Message_FileName, Doc_No = :Doc_No where Message_ID = :old_Message_ID and Message_Date = :old_Message_Date");
const QString BlobInsert = QStringLiteral(
    "insert into Message_DatTBL (Message_ID,Message_Date,Message_FileName,Message_FileExt,MailDat) values "
    "(:Message_ID,:Message_Date,:Message_FileName,:Message_FileExt,:MailDat) ");
const QString BlobUpdate = QStringLiteral(
    "update Message_DatTBL set Message_FileName = :Message_FileName,Message_FileExt = :Message_FileExt,MailDat = "
    ":MailDat where Message_ID = :old_Message_ID and Message_Date = :old_Message_Date");
} // namespace RegistrationSql

QDateTime ConvertMessageDate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\s*(\\d{1,4})/(\\d{1,2})/(\\d{1,2})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QTime time(0, 0, 0);
    if (m.capturedLength(4) > 0)
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    if (!date.isValid() || !time.isValid()) return {};
    // The wall-clock time as written, whatever the machine's time zone.
    return QDateTime(date, time, Qt::UTC);
}

QString DateConversionError(const QString& text)
{
    return QStringLiteral("'%1' は有効な日付および時刻ではありません").arg(text);
}

QString IndexFailureText(const QString& databaseText)
{
    return QStringLiteral("更新できませんでした(Message_IdxTbl)") + databaseText;
}

QString CutToColumn(const QString& text, int chars)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (count == chars) return text.left(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        ++count;
    }
    return text;
}

namespace {
// Unique or primary key violation: the one error that means "already
// stored". A lock wait that ran out on such a key is not one.
bool IsDuplicateKey(const TFbError& e)
{
    return (e.has(isc_unique_key_violation) || e.has(isc_no_dup)) && !IsLockTimeout(e);
}

// Runs a statement with the values it names; names it does not use are
// ignored, so the insert's values carry over to the update that replaces it.
bool Run(TFbStatement& q, TFbTransaction& tr, const QString& statement, const QVariantMap& params)
{
    // A statement already prepared with this text is only run again.
    if ((!q.isPrepared() || q.sql() != statement) && !q.prepare(tr, statement)) return false;
    return q.execute(tr, params);
}
} // namespace

namespace {
// Checks what the window shows and reads the message file, before anything
// is written: a refusal or a file that cannot be read leaves the store as it
// was. Fills p on success.
bool PrepareRows(const TRegistrationInput& in, QVariantMap& p, TRegisterOutcome* refusal)
{
    using R = TRegisterResult;
    const THeaderRecord& h = in.header;
    if (h.MessageId.trimmed().isEmpty()) {
        *refusal = {R::NoMessageId, QStringLiteral("このメールデータはDB更新できません")};
        return false;
    }
    const QDateTime date = ConvertMessageDate(h.MessageDate);
    if (!date.isValid()) {
        *refusal = {R::BadDate, h.MessageDate.trimmed().isEmpty() ? kNoDateText : DateConversionError(h.MessageDate)};
        return false;
    }
    const QString file = QFileInfo::exists(in.awk_MessageFile) ? in.awk_MessageFile : in.MessageFile;
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        *refusal = {R::FileError, QStringLiteral("ファイル %1 を開けません。%2").arg(file, f.errorString())};
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        *refusal = {R::FileError, QStringLiteral("ファイル %1 を読めません。%2").arg(file, f.errorString())};
        return false;
    }
    f.close();

    const QFileInfo fi(file);
    const QString suffix = fi.suffix();
    p["Message_ID"] = CutToColumn(h.MessageId, StoreWidths::MessageId);
    p["Message_Date"] = date;
    p["Account_Key"] = CutToColumn(h.AccountKey, StoreWidths::AccountKey);
    p["Sender_Name"] = CutToColumn(h.SenderName, StoreWidths::Name);
    p["Sender_Address"] = CutToColumn(h.SenderAddress, StoreWidths::Address);
    p["Recieve_Name"] = CutToColumn(h.RecieveName, StoreWidths::Name);
    p["Recieve_Address"] = CutToColumn(h.RecieveAddress, StoreWidths::Address);
    p["Message_Subject"] = CutToColumn(h.MessageSubject, StoreWidths::Subject);
    p["Message_dtype"] = QString::number(in.MDatType).left(1);
    p["Message_ftype"] = FileTypeCode(in.awk_MessageFile);
    p["MailBody"] = in.bodyText;
    p["old_Message_ID"] = p["Message_ID"];
    p["old_Message_Date"] = date;
    p["Message_FileName"] = CutToColumn(fi.fileName().trimmed(), StoreWidths::FileName);
    p["Message_FileExt"] = CutToColumn(suffix.isEmpty() ? QString() : (QLatin1Char('.') + suffix).trimmed(), StoreWidths::FileExt);
    p["MailDat"] = bytes;
    return true;
}

// Writes the index row and the file row inside the open transaction, and
// hands the body to the index writer. On a failure the caller undoes what
// was written (rollback or savepoint); the writer has then been given nothing.
TRegisterOutcome WriteRows(TRegistrationStatements& q, TFbTransaction& tr, QVariantMap& p, int lockTimeout)
{
    using R = TRegisterResult;
    // A rewritten body is indexed under a new number: the old number's
    // postings no longer reach the row.
    qint64 doc = 0;
    if (q.indexBodies && !q.bodyIndex.nextDoc(tr, &doc))
        return {R::IndexFailed, IndexFailureText(WriteErrorText(q.bodyIndex.error(), lockTimeout))};
    p["Doc_No"] = q.indexBodies ? QVariant(doc) : QVariant();
    // A key stored but not yet committed by another writer: the insert
    // waits for it and then finds it taken, while the update cannot see it
    // and touches nothing. That is a wait that ran out, not an update.
    auto heldElsewhere = [&](TFbStatement& update) { return update.rowsAffected() == 0; };
    bool updated = false;
    if (!Run(q.indexInsert, tr, RegistrationSql::IndexInsert, p)) {
        const TFbError insertError = q.indexInsert.error();
        if (!IsDuplicateKey(insertError))
            return {R::IndexFailed, IndexFailureText(WriteErrorText(insertError, lockTimeout))};
        if (!Run(q.indexUpdate, tr, RegistrationSql::IndexUpdate, p))
            return {R::IndexFailed, IndexFailureText(WriteErrorText(q.indexUpdate.error(), lockTimeout))};
        if (heldElsewhere(q.indexUpdate))
            return {R::IndexFailed, IndexFailureText(LockWaitText(lockTimeout) + QStringLiteral("\r\n") + insertError.text)};
        updated = true;
    }
    if (!Run(q.blobInsert, tr, RegistrationSql::BlobInsert, p)) {
        const TFbError insertError = q.blobInsert.error();
        QString why;  // added to the report only for a wait that ran out
        bool stored = false;
        if (!IsDuplicateKey(insertError)) {
            if (IsLockTimeout(insertError)) why = WriteErrorText(insertError, lockTimeout);
        } else if (!Run(q.blobUpdate, tr, RegistrationSql::BlobUpdate, p)) {
            if (IsLockTimeout(q.blobUpdate.error())) why = WriteErrorText(q.blobUpdate.error(), lockTimeout);
        } else if (heldElsewhere(q.blobUpdate)) {
            why = LockWaitText(lockTimeout) + QStringLiteral("\r\n") + insertError.text;
        } else {
            stored = true;
        }
        if (!stored) {
            QString text = QStringLiteral("UPdate できませんでした(Message_DatTBL)");
            if (!why.isEmpty()) text += QStringLiteral("\r\n") + why;
            return {R::BlobFailed, text};
        }
        updated = true;
    }
    if (q.indexBodies) q.bodyIndex.add(doc, p.value(QStringLiteral("MailBody")).toString());
    return {updated ? R::Updated : R::Inserted, {}};
}

TRegisterOutcome NoConnection(const QString& text)
{
    return {TRegisterResult::IndexFailed, IndexFailureText(text)};
}
} // namespace

TRegisterOutcome RegisterMessage(TDm_Ldb& store, const TRegistrationInput& in)
{
    QVariantMap p;
    TRegisterOutcome refusal;
    if (!PrepareRows(in, p, &refusal)) return refusal;
    isc_db_handle db = 0;
    try {
        db = store.attachment();
    } catch (const std::exception& e) {
        return NoConnection(QString::fromStdString(e.what()));
    }
    TFbTransaction tr(db);
    if (!tr.start(FbWriteTpb(store.lockTimeout()))) return NoConnection(WriteErrorText(tr.error(), store.lockTimeout()));
    TRegisterOutcome written;
    {
        TRegistrationStatements statements(db);
        statements.indexBodies = store.indexBodies();
        written = WriteRows(statements, tr, p, store.lockTimeout());
        if (written.ok() && !statements.bodyIndex.flush(tr))
            written = {TRegisterResult::IndexFailed,
                       IndexFailureText(WriteErrorText(statements.bodyIndex.error(), store.lockTimeout()))};
    }
    if (!written.ok()) {
        tr.rollback();
        return written;
    }
    if (!tr.commit()) {
        const QString text = WriteErrorText(tr.error(), store.lockTimeout());
        tr.rollback();
        return NoConnection(text);
    }
    return written;
}

TRegistrationBatch::TRegistrationBatch(TDm_Ldb& store) : FStore(store) {}

TRegistrationBatch::~TRegistrationBatch()
{
    if (FTransaction) FTransaction->rollback();
    FMark.reset();
    FRelease.reset();
    FUndo.reset();
    FStatements.reset();
}

TRegisterOutcome TRegistrationBatch::add(const TRegistrationInput& in)
{
    QVariantMap p;
    TRegisterOutcome refusal;
    if (!PrepareRows(in, p, &refusal)) return refusal;
    if (!FOpen) {
        isc_db_handle db = 0;
        try {
            db = FStore.attachment();
        } catch (const std::exception& e) {
            return NoConnection(QString::fromStdString(e.what()));
        }
        // Statements outlive a commit, not a new connection.
        if (!FStatements || FStatements->db != db) {
            FMark.reset();
            FRelease.reset();
            FUndo.reset();
            FStatements = std::make_unique<TRegistrationStatements>(db);
            FStatements->indexBodies = FStore.indexBodies();
        }
        FTransaction = std::make_unique<TFbTransaction>(db);
        if (!FTransaction->start(FbWriteTpb(FStore.lockTimeout())))
            return NoConnection(WriteErrorText(FTransaction->error(), FStore.lockTimeout()));
        if (!FMark) {
            FMark = std::make_unique<TFbStatement>(db);
            FRelease = std::make_unique<TFbStatement>(db);
            FUndo = std::make_unique<TFbStatement>(db);
            if (!FMark->prepare(*FTransaction, QStringLiteral("SAVEPOINT QB_MESSAGE")) ||
                !FRelease->prepare(*FTransaction, QStringLiteral("RELEASE SAVEPOINT QB_MESSAGE ONLY")) ||
                !FUndo->prepare(*FTransaction, QStringLiteral("ROLLBACK TO SAVEPOINT QB_MESSAGE"))) {
                const QString text = (FMark->error().isSet() ? FMark->error() : FRelease->error().isSet() ? FRelease->error() : FUndo->error()).text;
                FMark.reset();
                FTransaction->rollback();
                return NoConnection(text);
            }
        }
        FOpen = true;
        FOpened.start();
    }
    // Each message under a savepoint of its own: one that fails takes back
    // only its own rows.
    if (!FMark->execute(*FTransaction)) return NoConnection(FMark->error().text);
    const TRegisterOutcome written = WriteRows(*FStatements, *FTransaction, p, FStore.lockTimeout());
    if (written.ok()) {
        FRelease->execute(*FTransaction);
        ++FPending;
    } else {
        FUndo->execute(*FTransaction);
    }
    return written;
}

bool TRegistrationBatch::commit(QString* error)
{
    if (!FOpen) return true;
    FOpen = false;
    FPending = 0;
    TBodyIndexWriter& index = FStatements->bodyIndex;
    if (!index.flush(*FTransaction)) {
        if (error) *error = WriteErrorText(index.error(), FStore.lockTimeout());
    } else if (FTransaction->commit()) {
        FTransaction.reset();
        index.transactionEnded(true);
        return true;
    } else if (error) {
        *error = WriteErrorText(FTransaction->error(), FStore.lockTimeout());
    }
    FTransaction->rollback();
    FTransaction.reset();
    index.transactionEnded(false);
    return false;
}
