/*
 * Carries out the store's commands against the list model in TDm_Ldb and reports through
 * IStoreWindow and Dialogs. The row commands start from CurrentRow and stop when it yields no row;
 * showing and exporting then work on a fetched copy of the stored file. Whether the list is open
 * is kept twice, in the model and as kListOpenBit in pmode, and DBConnectCommand changes both
 * together. SetListRowCommands has to follow each opening of the list, so that commands needing a
 * row are off when it is empty.
 */
#include "store/StoreCommands.h"

#include "core/Delay.h"
#include "core/Dialogs.h"
#include "store/DmLdb.h"
#include "core/ParameterList.h"
#include "core/SafeFile.h"
#include "core/ViewRules.h"
#include "store/RegistrationRun.h"
#include "store/StoredMessages.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFileInfo>

namespace {
// The list's current row; false when the list is closed or the row cannot be
// read (then errorText, or the database's own text when empty, is shown).
bool CurrentRow(TDm_Ldb& store, Dialogs& dialogs, const QString& errorText, TStoredRow* row)
{
    TStoredListModel& list = *store.FDTbl1;
    if (!list.isOpen()) return false;
    try {
        *row = list.current();
    } catch (const std::exception& e) {
        dialogs.error(errorText.isEmpty() ? QString::fromStdString(e.what()) : errorText);
        return false;
    } catch (...) {
        dialogs.error(errorText);
        return false;
    }
    return true;
}


void Status(IStoreWindow& w, const QString& text) { w.setStatusPanel(kStoreStatusPanel, text); }
} // namespace

void SetListRowCommands(IStoreWindow& w, bool hasRows)
{
    for (const char* name : {"DBSelect", "DispMsgDat", "DelMsgDat", "ExprtMsgFile", "SetListFontSize"})
        w.setCommandEnabled(QString::fromLatin1(name), hasRows);
}

TRegisterOutcome DBUpdateCommand(TDm_Ldb& store, IStoreWindow& w, Dialogs& dialogs, const TRegistrationInput& in,
                                 bool reconnectFlg, TRegistrationRun* run)
{
    const QString name = QFileInfo(in.MessageFile.isEmpty() ? in.awk_MessageFile : in.MessageFile).fileName();
    // Spaces alone count as no ID. The refusal comes before DBUpdate is disabled, so the command
    // keeps its state; a run is told here because its add() is not reached.
    if (in.header.MessageId.trimmed().isEmpty()) {
        Status(w, QStringLiteral("このメールデータはDB更新できません"));
        if (run) run->refuse(name, QStringLiteral("このメールデータはDB更新できません"));
        return {TRegisterResult::NoMessageId, QStringLiteral("このメールデータはDB更新できません")};
    }
    Status(w, QStringLiteral("DB更新中です"));
    // Off while registration runs. It stays off after a success, a bad date or a file error; only
    // the default branch turns it on again.
    w.setCommandEnabled(QStringLiteral("DBUpdate"), false);
    const TRegisterOutcome r = run ? run->add(name, in) : RegisterMessage(store, in);
    switch (r.result) {
    case TRegisterResult::Inserted:
    case TRegisterResult::Updated:
        Status(w, QStringLiteral("DB更新が完了しました"));
        // DBConnectCommand is a toggle: called with the list open it would close it, so the bit is
        // tested first.
        if (reconnectFlg && !(w.pmode() & kListOpenBit)) DBConnectCommand(store, w, dialogs);
        break;
    case TRegisterResult::BadDate:
    case TRegisterResult::FileError:
        // The general error report; the command stays disabled and the
        // status keeps its text, as for any error that ends a command.
        dialogs.error(r.message);
        break;
    default:
        w.setCommandEnabled(QStringLiteral("DBUpdate"), true);
        dialogs.error(r.message);
        Status(w, QString());
        break;
    }
    return r;
}

// Resets the window side only. The model is not touched here, so the caller closes it, as
// DBConnectCommand does just before.
void CloseListCommands(IStoreWindow& w)
{
    w.setCommandChecked(QStringLiteral("DBConnect"), false);
    for (const char* name : {"DispMsgDat", "DelMsgDat", "ExprtMsgFile", "SetListFontSize"})
        w.setCommandEnabled(QString::fromLatin1(name), false);
    w.setPmode(w.pmode() & ~kListOpenBit);
    w.closeListWindow();
    if (w.commandEnabled(QStringLiteral("DBUpdate"))) w.setCommandEnabled(QStringLiteral("DBUpdate"), false);
}

void DBConnectCommand(TDm_Ldb& store, IStoreWindow& w, Dialogs& dialogs)
{
    w.leaveOtherModes();
    w.setStatusPanel(0, QString());
    w.setStatusPanel(kStoreStatusPanel, QString());
    TStoredListModel& list = *store.FDTbl1;
    if (list.isOpen()) {
        w.clearMessageView();
        list.close();
        // Both branches clear the filter, so the next opening does not start with the last search.
        list.clearFilter();
        CloseListCommands(w);
        return;
    }
    list.clearFilter();
    try {
        list.open();
    } catch (const std::exception& e) {
        dialogs.error(QString::fromStdString(e.what()));
        return;
    }
    // Reached only when open() succeeded. A failure returns earlier, with the mode bit, the check
    // mark and the list window unchanged.
    w.setPmode(w.pmode() | kListOpenBit);
    w.setCommandChecked(QStringLiteral("DBConnect"), true);
    SetListRowCommands(w, !list.isEmpty());
    w.showListWindow();
    Status(w, QStringLiteral("DBと接続しました"));
    w.applyListShortcuts();
}

void DispMsgDatCommand(TDm_Ldb& store, IStoreWindow& w, Dialogs& dialogs, const QString& workingFolder)
{
    w.resetMsgReadCounter();
    w.setPmode(w.pmode() | kStoredMessageBit);
    TStoredRow row;
    if (!CurrentRow(store, dialogs, QStringLiteral("データベースデータError"), &row)) return;
    // The row's message is already on screen, so only the pages switch and nothing is fetched.
    if (row.MessageId == w.shownMessageId()) {
        w.showAlreadyShownPages();
        return;
    }
    Status(w, QStringLiteral("メッセージを読込中です -- お待ちください"));
    QString path, error;
    TStoredFile meta;
    const TFetchResult r = FetchStoredFile(store, workingFolder, row.MessageId, row.MessageDate, &path, &meta, &error);
    if (r != TFetchResult::Ok) {
        dialogs.error(error);
        return;
    }
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("eml")) w.readMailFile(path);
    else if (ext == QLatin1String("msg")) w.readOutlookItem(path);
    else dialogs.information(QStringLiteral("メールファイルではありません"));
    // The copy goes even when its type was not a mail file. The readers must be finished with the
    // path when they return.
    QFile::remove(path);
    const QString mwk = w.mwkMessageFile();
    if (!mwk.isEmpty() && QFileInfo::exists(mwk)) QFile::remove(mwk);
    w.setCommandEnabled(QStringLiteral("MessageSave"), true);
}

void ExprtMsgFileCommand(TDm_Ldb& store, IStoreWindow& w, Dialogs& dialogs, TParameterList& params,
                         const QString& workingFolder, const QString& storePath)
{
    const QString nameTemplate = params.valueOrDefault(QStringLiteral("ExpFileName"), kDefaultExportTemplate);
    TStoredRow row;
    if (!CurrentRow(store, dialogs, QStringLiteral("データベースデータerror"), &row)) return;
    QString fetched, error;
    TStoredFile meta;
    // Fetched before the dialog opens, because the proposed name and the file filter are made from
    // the stored file's name and extension.
    if (FetchStoredFile(store, workingFolder, row.MessageId, row.MessageDate, &fetched, &meta, &error) != TFetchResult::Ok) {
        dialogs.error(error);
        return;
    }
    // "/srv/mail//" is cut to "/srv/mail", so the join below puts a single slash before the name.
    // An empty storePath proposes the bare name.
    QString folder = storePath;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    const QString proposed = ExportFileName(nameTemplate, row.MessageSubject, row.MessageDate, meta.fileName);
    int filterIndex = 0;
    const QString target = dialogs.saveFile(QStringLiteral("メッセージファイルのエクスポート"),
                                            folder.isEmpty() ? proposed : folder + QLatin1Char('/') + proposed,
                                            {ExportFilter(meta.fileExt)}, &filterIndex);
    if (target.isEmpty()) return;  // the fetched file stays in mail_dat until shutdown
    // The dialog has asked before replacing; the old file goes only once a
    // complete copy is in its place.
    QString copyError;
    if (CopyFileReplacing(fetched, target, &copyError)) Status(w, QStringLiteral("保存完了"));
    else dialogs.error(QStringLiteral("Error executing copyFile %1").arg(copyError));
    // Removed after a failed copy too; another attempt fetches the file again.
    QFile::remove(fetched);
}

void DelMsgDatCommand(TDm_Ldb& store, IStoreWindow& w, Dialogs& dialogs, const QString& shortDateFormat)
{
    w.setPmode(w.pmode() | kStoredMessageBit);
    TStoredRow row;
    if (!CurrentRow(store, dialogs, QString(), &row)) return;
    QString when = row.MessageDate.toString(shortDateFormat);
    // A time of exactly midnight is left out: 2024/03/05 00:00:00 shows the date alone, while
    // 09:05:07 adds " 9:05:07".
    if (row.MessageDate.time() != QTime(0, 0)) when += QLatin1Char(' ') + row.MessageDate.toString(QStringLiteral("H:mm:ss"));
    const QString question = QStringLiteral("【件名】：") + row.MessageSubject + QStringLiteral("\r\n【日時】：") + when +
                             QStringLiteral("\r\n【送信者】：") + row.SenderName +
                             QStringLiteral("\r\nこのメールデータを削除しますか?");
    // Any answer but Yes leaves the stored rows and the list untouched.
    if (dialogs.question(question, Dialogs::Answer::Yes) != Dialogs::Answer::Yes) {
        Status(w, QStringLiteral("削除処理をキャンセルしました"));
        return;
    }
    QString error;
    TStoredListModel& list = *store.FDTbl1;
    if (DeleteStoredMessage(store, row.MessageId, row.MessageDate, &error))
        Status(w, QStringLiteral("メッセージデータを削除しました"));
    else
        dialogs.error(error + QStringLiteral("\r\n削除できませんでした。"));
    // The list is reloaded after a failed deletion too. ReopenListCommand only opens, so the close
    // has to come first; the filter is not cleared, and a search result stays one.
    list.close();
    Delay(100);
    ReopenListCommand(store, w, dialogs);
}

void ReopenListCommand(TDm_Ldb& store, IStoreWindow& w, Dialogs& dialogs)
{
    TStoredListModel& list = *store.FDTbl1;
    try {
        list.open();
    } catch (const std::exception& e) {
        dialogs.error(QString::fromStdString(e.what()));
        SetListRowCommands(w, false);
        return;
    }
    // When the last row has been deleted the list is empty here, and the row commands go off.
    SetListRowCommands(w, !list.isEmpty());
}
