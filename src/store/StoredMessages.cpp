#include "store/StoredMessages.h"

#include "message/CurrentMessage.h"
#include "store/ConnectionHealth.h"
#include "store/DmLdb.h"
#include "store/StoredListModel.h"
#include "core/WorkingFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

namespace StoredMessageSql {
const QString SelectFile = QStringLiteral(
    "select Message_FileName,Message_FileExt,MailDat from Message_DatTBL where Message_ID = :Message_ID and "
    "Message_Date = :Message_Date");
const QString DeleteBlob = QStringLiteral(
    "delete from Message_DatTBL where Message_ID = :Message_ID and Message_Date = :Message_Date");
const QString DeleteIndex = QStringLiteral(
    "delete from Message_IdxTbl where Message_ID = :Message_ID and Message_Date = :Message_Date");
} // namespace StoredMessageSql

TFetchResult ReadStoredFile(TDm_Ldb& store, const QString& id, const QDateTime& date, TStoredFile* out, QString* error)
{
    try {
        QSqlQuery FDQryDat(store.connection());
        FDQryDat.setForwardOnly(true);
        if (!FDQryDat.prepare(StoredMessageSql::SelectFile)) {
            *error = FDQryDat.lastError().text();
            return TFetchResult::SelectFailed;
        }
        FDQryDat.bindValue(QStringLiteral(":Message_ID"), id);
        FDQryDat.bindValue(QStringLiteral(":Message_Date"), date);
        if (!FDQryDat.exec()) {
            *error = FDQryDat.lastError().text();
            return TFetchResult::SelectFailed;
        }
        if (!FDQryDat.next()) {
            if (FDQryDat.lastError().isValid()) {
                *error = FDQryDat.lastError().text();
                return TFetchResult::SelectFailed;
            }
            *error = QStringLiteral("保存されたメッセージファイルがありません");
            return TFetchResult::NoRow;
        }
        out->fileName = FDQryDat.value(0).toString();
        out->fileExt = FDQryDat.value(1).toString();
        out->bytes = FDQryDat.value(2).toByteArray();
        FDQryDat.finish();
        return TFetchResult::Ok;
    } catch (const std::exception& e) {
        *error = QString::fromStdString(e.what());
        return TFetchResult::SelectFailed;
    }
}

QString ScratchFileName(const QString& storedName, const QString& storedExt)
{
    QString name = storedName;
    const qsizetype cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(cut + 1).trimmed();
    name.remove(QChar(0));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("message") + CleanExportName(storedExt);
    return name;
}

TFetchResult FetchStoredFile(TDm_Ldb& store, const QString& workingFolder, const QString& id, const QDateTime& date,
                             QString* path, TStoredFile* meta, QString* error)
{
    TStoredFile file;
    QString why;
    const TFetchResult r = ReadStoredFile(store, id, date, &file, &why);
    if (r == TFetchResult::SelectFailed) {
        *error = why + QStringLiteral("\r\nデータベースファイルを設定してください");
        return r;
    }
    if (r == TFetchResult::NoRow) {
        *error = why;
        return r;
    }
    const QString folder = MailDatFolder(workingFolder);
    QDir().mkpath(folder);
    *path = PathJoin(folder, ScratchFileName(file.fileName, file.fileExt));
    QFile out(*path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file.bytes) != file.bytes.size()) {
        *error = QStringLiteral("ファイル %1 を書き込めません。%2").arg(*path, out.errorString());
        out.close();
        QFile::remove(*path);
        return TFetchResult::NoRow;
    }
    out.close();
    if (meta) {
        meta->fileName = file.fileName;
        meta->fileExt = file.fileExt;
    }
    return TFetchResult::Ok;
}

QString CleanExportName(const QString& text)
{
    static const QString reserved = QStringLiteral("\\/:*?\"<>|");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) out += (reserved.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f) ? QChar('_') : c;
    return out;
}

namespace {
void ReplaceToken(QString& s, const QString& token, const QString& value)
{
    if (s.contains(token, Qt::CaseInsensitive)) s.replace(token, value, Qt::CaseInsensitive);
}
} // namespace

QString ExportFileName(const QString& nameTemplate, const QString& subject, const QDateTime& date,
                       const QString& storedFileName)
{
    QString name = nameTemplate;
    ReplaceToken(name, QStringLiteral("[Subject]"), CleanExportName(subject));
    ReplaceToken(name, QStringLiteral("[Date]"), date.toString(QStringLiteral("yyyyMMdd")));
    ReplaceToken(name, QStringLiteral("[DateTime]"), date.toString(QStringLiteral("yyyyMMddHHmm")));
    if (name.isEmpty()) return storedFileName;
    const QString suffix = QFileInfo(storedFileName).suffix();
    return suffix.isEmpty() ? name : name + QLatin1Char('.') + suffix;
}

QString ExportFilter(const QString& storedExt)
{
    const QString ext = storedExt.trimmed().toLower();
    if (ext == QLatin1String(".eml")) return QStringLiteral("emlファイル (*.eml)");
    if (ext == QLatin1String(".msg")) return QStringLiteral("msgファイル (*.msg)");
    return QStringLiteral("textファイル (*.txt)");
}

bool DeleteStoredMessage(TDm_Ldb& store, const QString& id, const QDateTime& date, QString* error,
                         int* indexRowsDeleted)
{
    if (indexRowsDeleted) *indexRowsDeleted = 0;
    QSqlDatabase db;
    try {
        db = store.connection();
    } catch (const std::exception& e) {
        *error = QString::fromStdString(e.what());
        return false;
    }
    if (!db.transaction()) {
        *error = TransactionRefusal(db.lastError());
        return false;
    }
    QSqlQuery FDQryDat(db);
    for (const QString& statement : {StoredMessageSql::DeleteBlob, StoredMessageSql::DeleteIndex}) {
        const bool ok = FDQryDat.prepare(statement) && [&] {
            FDQryDat.bindValue(QStringLiteral(":Message_ID"), id);
            FDQryDat.bindValue(QStringLiteral(":Message_Date"), date);
            return FDQryDat.exec();
        }();
        if (!ok) {
            *error = FDQryDat.lastError().text();
            FDQryDat.finish();
            db.rollback();
            return false;
        }
        if (indexRowsDeleted && statement == StoredMessageSql::DeleteIndex)
            *indexRowsDeleted = FDQryDat.numRowsAffected();
    }
    FDQryDat.finish();
    if (!db.commit()) {
        *error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

bool ForEachStoredRow(TDm_Ldb& store, const std::function<void(const TStoredRow&)>& each, QString* error,
                      const TListFilter& filter)
{
    try {
        QSqlQuery q(store.connection());
        q.setForwardOnly(true);
        bool ok = q.prepare(ListStatement(filter));
        if (ok) {
            for (auto it = filter.params.cbegin(); it != filter.params.cend(); ++it)
                q.bindValue(QLatin1Char(':') + it.key(), it.value());
            ok = q.exec();
        }
        if (!ok) {
            *error = q.lastError().text();
            return false;
        }
        while (q.next()) {
            each(ReadStoredRow(q));
        }
        if (q.lastError().isValid()) {
            *error = q.lastError().text();
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        *error = QString::fromStdString(e.what());
        return false;
    }
}
