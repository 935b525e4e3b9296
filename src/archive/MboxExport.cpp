/*
 * Writes stored messages out, either joined into one mbox or as separate files. A list of keys is
 * gathered first, from a filter or from selected rows, and each message is then fetched by its id
 * and date just before it is written. A message that cannot be read goes to the report callback
 * and the run continues. The mbox export succeeds or fails as a whole, while the folder export
 * settles each file by itself. ExportListToMboxCommand() joins these steps for the user interface
 * and counts the reports for its status text.
 */
#include "archive/MboxExport.h"

#include "archive/MboxReader.h"
#include "core/Dialogs.h"
#include "store/StoredMessages.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

namespace {
// Room for the "_N" of a repeated name within the 255 bytes a file system
// allows a name.
constexpr int kNameBytes = 240;

QString CutToBytes(const QString& name, int bytes)
{
    QString out = name;
    while (out.toUtf8().size() > bytes) out.chop(1);
    // Characters outside the basic plane take two UTF-16 units, and chop(1) may have removed only
    // the second. The half left over is no character and goes too.
    if (!out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
    return out;
}

// A name in folder no file has yet.
QString FreeName(const QDir& folder, const QString& wanted)
{
    const QFileInfo fi(wanted);
    const QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    // The ending is kept whole and only the base is cut: with ".eml" the base may take 236 bytes.
    QString base = CutToBytes(wanted.left(wanted.size() - suffix.size()), kNameBytes - suffix.toUtf8().size());
    // A wanted name of ".eml" is all suffix and leaves an empty base, so it becomes "message.eml".
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..")) base = QStringLiteral("message");
    QString name = base + suffix;
    // Counting starts at 2 because the plain name is the first: "report.eml", then "report_2.eml".
    // Files written earlier in the same export count as taken too.
    for (int n = 2; folder.exists(name); ++n) name = QStringLiteral("%1_%2%3").arg(base).arg(n).arg(suffix);
    return name;
}
} // namespace

namespace {
TStoredKey KeyOf(const TStoredRow& r) { return {r.MessageId, r.MessageDate, r.SenderAddress, r.MessageSubject}; }
} // namespace

bool SelectedKeys(TDm_Ldb& store, const TListFilter& filter, QList<TStoredKey>* keys, QString* error)
{
    return ForEachStoredRow(store, [&](const TStoredRow& r) { keys->append(KeyOf(r)); }, error, filter,
                            /*wholeBodies=*/false);  // the keys only: no body is read
}

QByteArray MboxFromLine(const QString& sender, const QDateTime& date)
{
    // An address with a blank in it would end the line's first word early.
    QString who = sender.trimmed();
    if (who.isEmpty() || who.contains(u' ') || who.contains(u'\t')) who = QStringLiteral("MAILER-DAEMON");
    // The C locale keeps the day and month names English whatever the user's language, as readers
    // of the format expect.
    const QLocale c = QLocale::c();
    const QString when = QStringLiteral("%1 %2 %3 %4 %5")
                             .arg(c.toString(date, QStringLiteral("ddd")), c.toString(date, QStringLiteral("MMM")))
                             .arg(date.date().day(), 2)
                             .arg(date.toString(QStringLiteral("HH:mm:ss")))
                             .arg(date.date().year());
    return "From " + who.toUtf8() + ' ' + when.toLatin1() + '\n';
}

bool ExportToMbox(TDm_Ldb& store, const QList<TStoredKey>& keys, const QString& path, const TExportReporter& report,
                  QString* error)
{
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed export
    // leaves an existing file at path as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    for (const TStoredKey& key : keys) {
        TStoredFile file;
        QString readError;
        if (ReadStoredFile(store, key.id, key.date, &file, &readError) != TFetchResult::Ok) {
            if (report) report(key, {}, readError);
            continue;
        }
        // One line break after each message: the blank line before the
        // next "From ", or the end of a last line that had none; the reader
        // takes exactly one off again.
        const QByteArray bytes = MboxFromLine(key.sender, key.date) + QuoteFromLines(file.bytes) + '\n';
        // A short write ends the whole export, unlike an unreadable message, since the file would
        // be broken from here on. The error text is taken before cancelWriting().
        if (out.write(bytes) != bytes.size()) {
            *error = out.errorString();
            out.cancelWriting();
            return false;
        }
        // This report comes before commit(), so the message is really in the file only if the
        // function later returns true.
        if (report) report(key, path, {});
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

bool ExportToFolder(TDm_Ldb& store, const QList<TStoredKey>& keys, const QString& folder, const QString& nameTemplate,
                    const TExportReporter& report, QString* error)
{
    const QDir dir(folder);
    // mkpath() also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("%1: the folder cannot be made").arg(folder);
        return false;
    }
    for (const TStoredKey& key : keys) {
        TStoredFile file;
        QString problem;
        if (ReadStoredFile(store, key.id, key.date, &file, &problem) != TFetchResult::Ok) {
            if (report) report(key, {}, problem);
            continue;
        }
        // The free name is looked up for each message in turn, after the file before it was
        // committed, so two equal subjects do not get the same name.
        const QString name = FreeName(dir, ExportFileName(nameTemplate, key.subject, key.date, file.fileName));
        QSaveFile out(dir.filePath(name));
        // Without a commit the temporary file is dropped when out goes out of scope, so a failed
        // message leaves no partial file under its name.
        if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size() || !out.commit()) {
            if (report) report(key, {}, out.errorString());
            continue;
        }
        if (report) report(key, dir.filePath(name), {});
    }
    // True even if single messages failed; a caller learns of those only through report.
    return true;
}

QString ExportListToMboxCommand(TDm_Ldb& store, const TStoredListModel& list, const QList<int>& selectedRows,
                                Dialogs& dialogs, const QString& folder)
{
    QList<TStoredKey> keys;
    QString error;
    // A single selected row does not count as a choice: with one row or none selected, everything
    // the list's filter matches is exported.
    if (selectedRows.size() >= 2) {
        for (int row : selectedRows) {
            if (row < 0 || row >= list.fetchedRows()) continue;
            keys.append(KeyOf(list.rowAt(row)));
        }
    } else if (!SelectedKeys(store, list.filter(), &keys, &error)) {
        dialogs.error(QStringLiteral("データベースデータerror\r\n") + error);
        return {};
    }
    if (keys.isEmpty()) return QStringLiteral("エクスポートするメッセージがありません");
    int filter = 0;
    const QString path = dialogs.saveFile(QStringLiteral("mbox ファイルにエクスポート"),
                                          QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(QStringLiteral("export.mbox")),
                                          {QStringLiteral("mbox ファイル (*.mbox)"), QStringLiteral("全てのファイル(*)")}, &filter);
    // An empty path means the dialog was cancelled, which is no error and gives no status text.
    if (path.isEmpty()) return {};
    int written = 0, failed = 0;
    const bool ok = ExportToMbox(store, keys, path,
                                 [&](const TStoredKey&, const QString&, const QString& problem) { ++(problem.isEmpty() ? written : failed); },
                                 &error);
    // On failure the counts are dropped, because the messages counted as written did not reach the
    // target file.
    if (!ok) {
        dialogs.error(QStringLiteral("書き出せませんでした: ") + error);
        return {};
    }
    QString status = QStringLiteral("%1 件を mbox ファイルに書き出しました").arg(written);
    if (failed > 0) status += QStringLiteral("（読めなかったメッセージ %1 件）").arg(failed);
    return status;
}
