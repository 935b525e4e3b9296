// Attachment lists I and II: icons, selection, saving, opening with the
// associated program, and the TNEF files of list II.
#include "app/QlbxMain.h"

#include "app/MessageViewer.h"

#include "message/AttachmentCommands.h"
#include "core/FileNames.h"
#include "message/ReaderHooks.h"
#include "message/TnefViewer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>

// What the reader hands to the window while it reads.
class TViewerHooks : public IReaderHooks {
public:
    // The hooks work on the window they are given, not on the message and view the reader passes
    // in.
    explicit TViewerHooks(TFrmQlbx& window) : FWindow(window) {}
    // Both arguments are ignored, because RunDecryptTnefA1 works on the window's own FMessage and
    // viewer. False comes back only after an extraction error has been shown.
    bool DecryptTnefA1(TCurrentMessage&, IMessageView&) override { return FWindow.RunDecryptTnefA1(); }
    bool DecryptArmouredBody(const QStringList& lines, bool withParts, TCurrentMessage&, IMessageView&) override
    {
        // This yields true even when gpg failed, so the reader carries on with the rest of the
        // message.
        return FWindow.RunDecryptArmouredBody(lines, withParts);
    }

private:
    // Held by reference and not owned, so the window has to outlive the hooks.
    TFrmQlbx& FWindow;
};

// The class is visible only in this source file; the caller owns the result and sees just the
// interface.
std::unique_ptr<IReaderHooks> MakeViewerHooks(TFrmQlbx& window) { return std::make_unique<TViewerHooks>(window); }

int TFrmQlbx::AnsiCodePage() const { return FSettings.AnsiCodePage; }
int TFrmQlbx::activePage() const { return PageControl1->currentIndex(); }

// One command serves both lists, and the page in front decides which list it acts on. On any other
// page it does nothing.
void TFrmQlbx::SavetoDiskExecute()
{
    if (activePage() == PageAttach1) {
        // Refused before a file dialog appears. suffix() takes what follows the last dot, so
        // "mail.txt.ASC" gives "ASC" and still matches, since case is ignored.
        if (ShowingOutlookItem(FMessage) && QFileInfo(FViewer->selectedCaption(1)).suffix().compare("asc", Qt::CaseInsensitive) == 0) {
            FDialogs->information(QStringLiteral("ascファイルは未対応です"));
            return;
        }
        SaveToDiskA1Execute();
    } else if (activePage() == PageAttach2) {
        SaveToDiskA2Execute();
    }
}

void TFrmQlbx::OpenWithExecute()
{
    // A window kept on top would cover the program about to be started. The setting is not
    // restored here.
    if (stayOnTop()) UpdateStayOnTop(false);
    if (activePage() == PageAttach1) OpenWithA1Execute();
    else if (activePage() == PageAttach2) OpenWithA2Execute();
}

void TFrmQlbx::SaveToDiskA1Execute()
{
    const QString caption = FViewer->selectedCaption(1);
    // An empty caption stands for no selection, so nothing is asked.
    if (FViewer->attachmentCount(1) == 0 || caption.isEmpty()) return;
    // The caption comes from the message, so it is cleaned before it becomes part of a proposed
    // path.
    const QString target = FDialogs->saveFile(QStringLiteral("名前をつけて保存"),
                                              PathJoin(FSettings.MLStore_Path, CleanFileName(caption)), {}, nullptr);
    if (target.isEmpty()) return;
    // Remembered before anything is written, so a failed save still moves the starting folder:
    // "D:/mail/a.pdf" leaves "D:/mail". The GnuPG saves are given the same setting.
    FSettings.MLStore_Path = QFileInfo(target).absolutePath();
    QString error;
    if (ShowingOutlookItem(FMessage)) {
        // An Outlook item's attachments are saved through the automation interface.
        if (SaveOutlookAttachment(target)) setStatusText(QStringLiteral("保存しました: ") + target);
        return;
    }
    // The part is looked up by its caption, the only link from the list entry back to the message.
    if (!SavePartToFile(FindAttachmentPart(FMessage, caption), target, &error)) FDialogs->error(error);
    else setStatusText(QStringLiteral("保存しました: ") + target);
}

void TFrmQlbx::SaveToDiskA2Execute()
{
    const QString caption = FViewer->selectedCaption(2);
    if (caption.isEmpty()) return;
    const QString target = FDialogs->saveFile(QStringLiteral("名前をつけて保存"),
                                              PathJoin(FSettings.MLStore_Path, CleanFileName(caption)), {}, nullptr);
    if (target.isEmpty()) return;
    FSettings.MLStore_Path = QFileInfo(target).absolutePath();
    // An entry that came out of decryption is saved from the decrypted output.
    if (GMimeObject* part = DecryptedOutputPart(caption)) {
        QString error;
        if (!SavePartToFile(part, target, &error)) FDialogs->error(error);
        else setStatusText(QStringLiteral("保存しました: ") + target);
        return;
    }
    // The same path OpenWithA2Execute opens: unpacked TNEF files are found again by folder and
    // caption alone.
    const QString source = ScratchPath(TnefFolder(MyAppDataPath), caption);
    if (!QFileInfo::exists(source)) {
        FDialogs->error(QStringLiteral("Save Data がみつかりません\r\nプログラムの修正が必要です"));
        return;
    }
    // The user confirmed the dialog's own question about an existing file.
    if (QFileInfo::exists(target)) QFile::remove(target);
    // QFile::copy does not overwrite and fails if the target exists, which is why an existing file
    // is removed first.
    QFile in(source);
    if (!in.copy(target)) FDialogs->error(in.errorString());
    else setStatusText(QStringLiteral("保存しました: ") + target);
}

// Shared last step of both lists. Returns false if the user declines or the program does not
// start, and true otherwise.
bool TFrmQlbx::OpenAttachmentFile(const QString& path)
{
    // The question is put only for files CanRunCode picks out, with No preselected; any answer but
    // Yes leaves the file unopened.
    if (CanRunCode(path) &&
        FDialogs->question(QStringLiteral("「%1」はプログラムとして実行される可能性があるファイルです。\r\n"
                                          "信頼できる送信者からのものでなければ開かないでください。\r\n開きますか?")
                               .arg(QFileInfo(path).fileName()),
                           Dialogs::Answer::No) != Dialogs::Answer::Yes)
        return false;
    // The callback lets the helper find out whether the window has been closed in the meantime.
    if (!OpenWithAssociatedProgram(path, [this] { return closed(); })) {
        FDialogs->error(QStringLiteral("プログラムが起動できませんでした"));
        return false;
    }
    return true;
}

void TFrmQlbx::OpenWithA1Execute()
{
    const QString caption = FViewer->selectedCaption(1);
    if (NeverOpenedI(caption)) {
        FDialogs->information(QStringLiteral("このファイルは起動できる規定のプログラムがありません"));
        return;
    }
    if (FViewer->attachmentCount(1) == 0 || caption.isEmpty()) return;
    QDir().mkpath(OpenedCopiesFolder(MyAppDataPath));
    // The program is given a copy on disk, so changes made there do not reach the message. The
    // path is kept in FMessage for use after this call.
    FMessage.ExecuteFile = ScratchPath(OpenedCopiesFolder(MyAppDataPath), caption);
    if (ShowingOutlookItem(FMessage)) {
        if (SaveOutlookAttachment(FMessage.ExecuteFile)) OpenAttachmentFile(FMessage.ExecuteFile);
        return;
    }
    QString error;
    // Opening follows only a successful write; otherwise a missing or partial file could be
    // started.
    if (!SavePartToFile(FindAttachmentPart(FMessage, caption), FMessage.ExecuteFile, &error)) {
        FDialogs->error(error);
        return;
    }
    OpenAttachmentFile(FMessage.ExecuteFile);
}

void TFrmQlbx::OpenWithA2Execute()
{
    const QString caption = FViewer->selectedCaption(2);
    if (NeverOpenedII(caption)) {
        FDialogs->information(QStringLiteral("このファイルは起動できる規定のプログラムがありません"));
        return;
    }
    if (FViewer->attachmentCount(2) == 0 || caption.isEmpty()) return;
    // From where list II was filled, as saving does: a decrypted part is
    // copied out first; a TNEF file is opened where it was unpacked.
    if (GMimeObject* part = DecryptedOutputPart(caption)) {
        QDir().mkpath(OpenedCopiesFolder(MyAppDataPath));
        FMessage.ExecuteFile = ScratchPath(OpenedCopiesFolder(MyAppDataPath), caption);
        QString error;
        if (!SavePartToFile(part, FMessage.ExecuteFile, &error)) {
            FDialogs->error(error);
            return;
        }
        OpenAttachmentFile(FMessage.ExecuteFile);
        return;
    }
    // Not a copy of ours: it stays for saving and goes with the TNEF folder.
    OpenAttachmentFile(ScratchPath(TnefFolder(MyAppDataPath), caption));
}

// The result can be dropped, since an error has already been shown.
void TFrmQlbx::DecryptTnefA1Execute() { RunDecryptTnefA1(); }

// Refills list II from the TNEF data of list I, for the command as well as for the reader's hook.
bool TFrmQlbx::RunDecryptTnefA1()
{
    // The view and the message's own list are emptied together, or entries of an earlier
    // extraction would stay in one of them.
    FViewer->clearAttachmentsII();
    FMessage.AttachmentsII.clear();
    PageControl1->setTabVisible(PageAttach1, true);
    setCommandEnabled("SavetoDisk", false);
    setCommandEnabled("OpenWith", false);
    // Nothing to unpack counts as success.
    if (FMessage.AttachmentsI.isEmpty()) return true;

    const TTnefExtraction result = ExtractTnefAttachments(FMessage, MyAppDataPath, AnsiCodePage(), *FDialogs, FSettings.TnefMaxFiles);
    // Shown before the error is looked at, so files unpacked ahead of a failure still appear in
    // the list.
    FViewer->showTnefFiles(result.files);
    // Lets the list paint before an error box can block the window.
    QApplication::processEvents();
    if (!result.error.isEmpty()) {
        FDialogs->error(result.error);
        return false;
    }
    return true;
}
