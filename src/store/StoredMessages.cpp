/*
 * Reads stored mail files back out of the database, writes them to a scratch folder or names them
 * for export, deletes them, and walks the stored list row by row. FetchStoredFile builds on
 * ReadStoredFile for the bytes and on ScratchFileName for a name that stays inside the folder; the
 * export naming functions touch no database. Each database function opens its own transaction on
 * the store's attachment and reports failure through its return value and *error, turning
 * std::exception into text. A message is addressed by its ID and date together.
 */
#include "store/StoredMessages.h"

#include "store/ListOrder.h"

#include "message/CurrentMessage.h"
#include "store/DmLdb.h"
#include "store/StoredListModel.h"
#include "store/StoreWriteLock.h"
#include "store/bodyindex/BodyIndexSearch.h"
#include "store/fb/FbStatement.h"
#include "core/WorkingFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace StoredMessageSql {
// ReadStoredFile takes these three columns by position, so their order must match value(0),
// value(1) and value(2) there.
const QString SelectFile = QStringLiteral(
    "select Message_FileName,Message_FileExt,MailDat from Message_DatTBL where Message_ID = :Message_ID and "
    "Message_Date = :Message_Date");
const QString DeleteBlob = QStringLiteral(
    "delete from Message_DatTBL where Message_ID = :Message_ID and Message_Date = :Message_Date");
const QString DeleteIndex = QStringLiteral(
    "delete from Message_IdxTbl where Message_ID = :Message_ID and Message_Date = :Message_Date");
} // namespace StoredMessageSql

// *out is filled only once a row has been fetched; on SelectFailed before that, and on NoRow, it
// keeps what the caller put in it.
TFetchResult ReadStoredFile(TDm_Ldb& store, const QString& id, const QDateTime& date, TStoredFile* out, QString* error)
{
    try {
        const isc_db_handle db = store.attachment();
        TFbTransaction tr(db);
        // Declared after the transaction so that it is destroyed first on every early return,
        // releasing the statement while its transaction still exists.
        TFbStatement FDQryDat(db);
        const QVariantMap key{{QStringLiteral("Message_ID"), id}, {QStringLiteral("Message_Date"), date}};
        if (!tr.start(FbReadTpb())) {
            *error = tr.error().text;
            return TFetchResult::SelectFailed;
        }
        if (!FDQryDat.prepare(tr, StoredMessageSql::SelectFile) || !FDQryDat.execute(tr, key)) {
            *error = FDQryDat.error().text;
            return TFetchResult::SelectFailed;
        }
        if (!FDQryDat.fetch()) {
            // fetch() returns false both at the end of the rows and on an error; only the error
            // state tells a missing row from a failed read.
            if (FDQryDat.error().isSet()) {
                *error = FDQryDat.error().text;
                return TFetchResult::SelectFailed;
            }
            *error = QStringLiteral("保存されたメッセージファイルがありません");
            return TFetchResult::NoRow;
        }
        out->fileName = FDQryDat.value(0).toString();
        out->fileExt = FDQryDat.value(1).toString();
        out->bytes = FDQryDat.value(2).toByteArray();
        FDQryDat.closeCursor();
        tr.commit();
        return TFetchResult::Ok;
    } catch (const std::exception& e) {
        *error = QString::fromStdString(e.what());
        return TFetchResult::SelectFailed;
    }
}

QString ScratchFileName(const QString& storedName, const QString& storedExt)
{
    QString name = storedName;
    // Both separators count, whatever the platform. For "C:\mail\a.eml" the cut is 7 and "a.eml"
    // remains; with no separator it is -1, and mid(0) keeps the whole name.
    const qsizetype cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(cut + 1).trimmed();
    name.remove(QChar(0));
    // "." and ".." would name a folder rather than a file. The extension is cleaned because it too
    // comes from the database: ".eml" gives "message.eml".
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
    // A short write counts as a failure, and the partial file is removed so that nobody opens a
    // truncated message. The error text is taken before close(). *path is already set by then, so
    // callers must go by the result.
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
    // One character replaces one character, so the length stays the same: "a/b:c" becomes "a_b_c".
    for (const QChar c : text) out += (reserved.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f) ? QChar('_') : c;
    return out;
}

namespace {
void ReplaceToken(QString& s, const QString& token, const QString& value)
{
    if (s.contains(token, Qt::CaseInsensitive)) s.replace(token, value, Qt::CaseInsensitive);
}
} // namespace

// With "[Subject]_[DateTime]", subject "Re: a", 2024-03-05 14:07 and stored file "x.eml", the
// result is "Re_ a_202403051407.eml". Only the subject is cleaned here; the template's own text
// passes through as given.
QString ExportFileName(const QString& nameTemplate, const QString& subject, const QDateTime& date,
                       const QString& storedFileName)
{
    QString name = nameTemplate;
    ReplaceToken(name, QStringLiteral("[Subject]"), CleanExportName(subject));
    // The closing bracket is part of the token, so this does not touch "[DateTime]".
    ReplaceToken(name, QStringLiteral("[Date]"), date.toString(QStringLiteral("yyyyMMdd")));
    ReplaceToken(name, QStringLiteral("[DateTime]"), date.toString(QStringLiteral("yyyyMMddHHmm")));
    if (name.isEmpty()) return storedFileName;
    // suffix() is the part after the last dot, without the dot, hence the dot added below.
    const QString suffix = QFileInfo(storedFileName).suffix();
    return suffix.isEmpty() ? name : name + QLatin1Char('.') + suffix;
}

QString ExportFilter(const QString& storedExt)
{
    // The stored extension is expected with its dot: " .EML" matches after trimming and lowering,
    // while "eml" falls through to the text filter.
    const QString ext = storedExt.trimmed().toLower();
    if (ext == QLatin1String(".eml")) return QStringLiteral("emlファイル (*.eml)");
    if (ext == QLatin1String(".msg")) return QStringLiteral("msgファイル (*.msg)");
    return QStringLiteral("textファイル (*.txt)");
}

bool DeleteStoredMessage(TDm_Ldb& store, const QString& id, const QDateTime& date, QString* error,
                         int* indexRowsDeleted)
{
    // The count means something only when the function returns true, since it is set before the
    // commit.
    if (indexRowsDeleted) *indexRowsDeleted = 0;
    isc_db_handle db = 0;
    try {
        db = store.attachment();
    } catch (const std::exception& e) {
        *error = QString::fromStdString(e.what());
        return false;
    }
    // A transaction of its own, whatever else the connection is doing (a
    // batch intake keeps one open); it waits for a row another writer holds
    // no longer than the lock timeout.
    TFbTransaction tr(db);
    if (!tr.start(FbWriteTpb(store.lockTimeout()))) {
        *error = WriteErrorText(tr.error(), store.lockTimeout());
        return false;
    }
    const QVariantMap key{{QStringLiteral("Message_ID"), id}, {QStringLiteral("Message_Date"), date}};
    // Both deletes share the transaction, so a failure in either leaves both rows in place. Each
    // statement object ends with its pass, before the commit.
    for (const QString& statement : {StoredMessageSql::DeleteBlob, StoredMessageSql::DeleteIndex}) {
        TFbStatement FDQryDat(db);
        if (!FDQryDat.prepare(tr, statement) || !FDQryDat.execute(tr, key)) {
            *error = WriteErrorText(FDQryDat.error(), store.lockTimeout());
            return false;  // the transaction rolls back as it goes
        }
        if (indexRowsDeleted && statement == StoredMessageSql::DeleteIndex)
            *indexRowsDeleted = static_cast<int>(FDQryDat.rowsAffected());
    }
    if (!tr.commit()) {
        *error = WriteErrorText(tr.error(), store.lockTimeout());
        return false;
    }
    return true;
}

// In the streaming path, rows may already have been handed to the callback when false is returned;
// in the sorted path, a failed read hands over none. A std::exception thrown by the callback also
// ends up in *error.
bool ForEachStoredRow(TDm_Ldb& store, const std::function<void(const TStoredRow&)>& each, QString* error,
                      const TListFilter& filter, bool wholeBodies)
{
    try {
        // Read only, ended when the last row is read.
        const isc_db_handle db = store.attachment();
        TFbTransaction tr(db);
        TFbStatement q(db);
        if (!tr.start(filter.readTpb())) {
            *error = tr.error().text;
            return false;
        }
        QString sql;
        TCandidateUse use = TCandidateUse::None;
        // Rows without their bodies are sorted here when the candidates
        // lead: the engine sorts whole rows at their declared widths (about
        // 7 KB each) and spills a result of thousands to temporary files,
        // where these rows take a tenth of that in memory. Whole bodies,
        // or more rows than kReaderSortedRows, would not fit so well: the
        // engine sorts them.
        const TListWanted wanted = wholeBodies ? TListWanted::Whole : TListWanted::WholeSortedByReader;
        bool sortHere = false;
        // Runs in the same transaction as the select below, which is what lets that select see
        // candidates put in BODY_HIT. The -1 asks for the default order, newest first.
        if (!PrepareListQuery(tr, filter, -1, false, !wholeBodies, &sql, &use, error, wanted, nullptr, &sortHere))
            return false;
        if (!q.prepare(tr, sql) || !q.execute(tr, filter.params)) {
            *error = q.error().text;
            return false;
        }
        if (sortHere) {
            std::vector<TOrderedRow> rows;
            // Columns 10 and 11 follow the ten list columns: the body number, then the tenths of a
            // millisecond. The remainder keeps the last digit, which QDateTime cannot hold: 1237
            // gives 7.
            while (q.fetch())
                rows.push_back({ReadStoredRow(q), q.value(ListColumnCount + 1).toInt() % 10,
                                q.value(ListColumnCount).toLongLong()});
            if (!q.error().isSet()) {
                SortNewestFirst(rows);
                for (const TOrderedRow& r : rows) each(r.row);
            }
        } else {
            while (q.fetch()) each(ReadStoredRow(q));
        }
        // Both loops above end on a false fetch(), so this one check covers them.
        if (q.error().isSet()) {
            *error = q.error().text;
            return false;
        }
        tr.commit();
        return true;
    } catch (const std::exception& e) {
        *error = QString::fromStdString(e.what());
        return false;
    }
}
