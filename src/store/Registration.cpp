#include "Registration.h"

#include "DmLdb.h"
#include "StoreSchema.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace RegistrationSql {
const QString IndexInsert = QStringLiteral(
    "insert into Message_IdxTbl (Message_ID,Message_Date,Account_Key,Sender_Name,Sender_Address,Recieve_Name,"
    "Recieve_Address,Message_Subject,Message_dtype,Message_ftype,MailBody) values (:Message_ID,:Message_Date,"
    ":Account_Key,:Sender_Name,:Sender_Address,:Recieve_Name,:Recieve_Address,:Message_Subject,:Message_dtype,"
    ":Message_ftype,:MailBody)");
const QString IndexUpdate = QStringLiteral(
    "update Message_IdxTbl set Account_Key = :Account_Key,Sender_Name  = :Sender_Name,Sender_Address = "
    ":Sender_Address,Recieve_Name = :Recieve_Name, Recieve_Address  = :Recieve_Address,Message_Subject = "
    ":Message_Subject,Message_dtype = :Message_dtype, Message_ftype = :Message_ftype, MailBody  = :MailBody "
    "where Message_ID = :old_Message_ID and Message_Date = :old_Message_Date");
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
// Unique or primary key violation: the one error that means "already stored".
bool IsDuplicateKey(const QSqlError& e)
{
    return e.nativeErrorCode() == QLatin1String("-803");
}

// Binds every value the statement names; names it does not use are
// ignored, so the insert's values carry over to the update that replaces it.
bool Run(QSqlQuery& q, const QString& statement, const QVariantMap& params)
{
    if (!q.prepare(statement)) return false;
    for (auto it = params.cbegin(); it != params.cend(); ++it) q.bindValue(QLatin1Char(':') + it.key(), it.value());
    return q.exec();
}
} // namespace

TRegisterOutcome RegisterMessage(TDm_Ldb& store, const TRegistrationInput& in)
{
    using R = TRegisterResult;
    const THeaderRecord& h = in.header;
    if (h.MessageId.trimmed().isEmpty()) return {R::NoMessageId, QStringLiteral("このメールデータはDB更新できません")};

    const QDateTime date = ConvertMessageDate(h.MessageDate);
    if (!date.isValid()) return {R::BadDate, DateConversionError(h.MessageDate)};

    // The file is read before anything is written, so a file that cannot be
    // read leaves the store as it was.
    const QString file = QFileInfo::exists(in.awk_MessageFile) ? in.awk_MessageFile : in.MessageFile;
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        return {R::FileError, QStringLiteral("ファイル %1 を開けません。%2").arg(file, f.errorString())};
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return {R::FileError, QStringLiteral("ファイル %1 を読めません。%2").arg(file, f.errorString())};
    f.close();

    const QFileInfo fi(file);
    const QString suffix = fi.suffix();
    QVariantMap p;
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

    QSqlDatabase db;
    try {
        db = store.connection();
    } catch (const std::exception& e) {
        return {R::IndexFailed, QStringLiteral("更新できませんでした(Message_IdxTbl)") + QString::fromStdString(e.what())};
    }
    if (!db.transaction())
        return {R::IndexFailed, QStringLiteral("更新できませんでした(Message_IdxTbl)") + db.lastError().text()};
    auto rollback = [&db] { db.rollback(); };

    bool updated = false;
    {
        QSqlQuery FDQry(db);
        if (!Run(FDQry, RegistrationSql::IndexInsert, p)) {
            const QSqlError insertError = FDQry.lastError();
            if (!IsDuplicateKey(insertError)) {
                FDQry.finish();
                rollback();
                return {R::IndexFailed, QStringLiteral("更新できませんでした(Message_IdxTbl)") + insertError.text()};
            }
            if (!Run(FDQry, RegistrationSql::IndexUpdate, p)) {
                const QString text = FDQry.lastError().text();
                FDQry.finish();
                rollback();
                return {R::IndexFailed, QStringLiteral("更新できませんでした(Message_IdxTbl)") + text};
            }
            updated = true;
        }
        if (!Run(FDQry, RegistrationSql::BlobInsert, p)) {
            if (!IsDuplicateKey(FDQry.lastError()) || !Run(FDQry, RegistrationSql::BlobUpdate, p)) {
                FDQry.finish();
                rollback();
                return {R::BlobFailed, QStringLiteral("UPdate できませんでした(Message_DatTBL)")};
            }
            updated = true;
        }
        FDQry.finish();
    }
    if (!db.commit()) {
        const QString text = db.lastError().text();
        rollback();
        return {R::IndexFailed, QStringLiteral("更新できませんでした(Message_IdxTbl)") + text};
    }
    return {updated ? R::Updated : R::Inserted, {}};
}
