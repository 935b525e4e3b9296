// Attachment lists I and II: icons, selection, saving, opening with the
// associated program, and the TNEF files of list II.
#include "app/QlbxMain.h"

#include "message/AttachmentCommands.h"
#include "message/icons/FileAssociationDetails.h"
#include "core/FileNames.h"
#include "message/ReaderHooks.h"
#include "message/TnefViewer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QStyle>
#include <QTabWidget>

// What the reader hands to the window while it reads.
class TViewerHooks : public IReaderHooks {
public:
    explicit TViewerHooks(TFrmQlbx& window) : FWindow(window) {}
    bool DecryptTnefA1(TCurrentMessage&, IMessageView&) override { return FWindow.RunDecryptTnefA1(); }
    bool DecryptArmouredBody(const QStringList& lines, bool withParts, TCurrentMessage&, IMessageView&) override
    {
        return FWindow.RunDecryptArmouredBody(lines, withParts);
    }

private:
    TFrmQlbx& FWindow;
};

std::unique_ptr<IReaderHooks> MakeViewerHooks(TFrmQlbx& window) { return std::make_unique<TViewerHooks>(window); }

int TFrmQlbx::AnsiCodePage() const { return FSettings.AnsiCodePage; }
int TFrmQlbx::activePage() const { return PageControl1->currentIndex(); }

QString TFrmQlbx::selectedCaption(int list) const
{
    const QListWidget* view = list == 1 ? ListView1 : ListView2;
    const QList<QListWidgetItem*> items = view->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

void TFrmQlbx::ApplyAttachmentState(int list, const TAttachmentCommandState& s)
{
    setCommandEnabled("SavetoDisk", s.savetoDisk);
    setCommandEnabled("OpenWith", s.openWith);
    if (list == 1) {
        setCommandEnabled("SaveToDiskA1", s.savetoDisk);
        setCommandEnabled("DecryptGpg", s.decryptGpg);
        setCommandEnabled("SaveToDiskDGpg", s.saveToDiskDGpg);
    } else {
        setCommandEnabled("SaveToDiskA2", s.savetoDisk);
        setCommandEnabled("OpenWithA2", s.openWith);
    }
}

void TFrmQlbx::BuildAttachmentLists()
{
    TFileAssociationDetails::SetFallbackIcon(style()->standardIcon(QStyle::SP_FileIcon));
    connect(ListView1, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> items = ListView1->selectedItems();
        FMessage.SelectedEntryI = items.isEmpty() ? -1 : ListView1->row(items.first());
        const QString caption = selectedCaption(1);
        if (caption.isEmpty()) return;
        ApplyAttachmentState(1, SelectionStateI(caption));
        setStatusText(caption);
    });
    connect(ListView2, &QListWidget::itemSelectionChanged, this, [this] {
        const QString caption = selectedCaption(2);
        if (!caption.isEmpty()) ApplyAttachmentState(2, SelectionStateII(caption));
    });
    connect(ListView1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        setStatusText(item->text());
        if (DoubleClickDecrypts(item->text())) DecryptGpgA1Execute();
        else OpenWithA1Execute();
    });
    ListView1->installEventFilter(this);
    ListView2->installEventFilter(this);
}

void TFrmQlbx::SavetoDiskExecute()
{
    if (activePage() == PageAttach1) {
        if (ShowingOutlookItem(FMessage) && QFileInfo(selectedCaption(1)).suffix().compare("asc", Qt::CaseInsensitive) == 0) {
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
    if (stayOnTop()) UpdateStayOnTop(false);
    if (activePage() == PageAttach1) OpenWithA1Execute();
    else if (activePage() == PageAttach2) OpenWithA2Execute();
}

void TFrmQlbx::SaveToDiskA1Execute()
{
    const QString caption = selectedCaption(1);
    if (ListView1->count() == 0 || caption.isEmpty()) return;
    const QString target = FDialogs->saveFile(QStringLiteral("名前をつけて保存"),
                                              PathJoin(FSettings.MLStore_Path, CleanFileName(caption)), {}, nullptr);
    if (target.isEmpty()) return;
    FSettings.MLStore_Path = QFileInfo(target).absolutePath();
    QString error;
    if (ShowingOutlookItem(FMessage)) {
        // An Outlook item's attachments are saved through the automation interface.
        if (SaveOutlookAttachment(target)) setStatusText(QStringLiteral("保存しました: ") + target);
        return;
    }
    if (!SavePartToFile(FindAttachmentPart(FMessage, caption), target, &error)) FDialogs->error(error);
    else setStatusText(QStringLiteral("保存しました: ") + target);
}

void TFrmQlbx::SaveToDiskA2Execute()
{
    const QString caption = selectedCaption(2);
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
    const QString source = ScratchPath(TnefFolder(MyAppDataPath), caption);
    if (!QFileInfo::exists(source)) {
        FDialogs->error(QStringLiteral("Save Data がみつかりません\r\nプログラムの修正が必要です"));
        return;
    }
    // The user confirmed the dialog's own question about an existing file.
    if (QFileInfo::exists(target)) QFile::remove(target);
    QFile in(source);
    if (!in.copy(target)) FDialogs->error(in.errorString());
    else setStatusText(QStringLiteral("保存しました: ") + target);
}

bool TFrmQlbx::OpenAttachmentFile(const QString& path)
{
    if (CanRunCode(path) &&
        FDialogs->question(QStringLiteral("「%1」はプログラムとして実行される可能性があるファイルです。\r\n"
                                          "信頼できる送信者からのものでなければ開かないでください。\r\n開きますか?")
                               .arg(QFileInfo(path).fileName()),
                           Dialogs::Answer::No) != Dialogs::Answer::Yes)
        return false;
    if (!OpenWithAssociatedProgram(path, [this] { return closed(); })) {
        FDialogs->error(QStringLiteral("プログラムが起動できませんでした"));
        return false;
    }
    return true;
}

void TFrmQlbx::OpenWithA1Execute()
{
    const QString caption = selectedCaption(1);
    if (NeverOpenedI(caption)) {
        FDialogs->information(QStringLiteral("このファイルは起動できる規定のプログラムがありません"));
        return;
    }
    if (ListView1->count() == 0 || caption.isEmpty()) return;
    QDir().mkpath(OpenedCopiesFolder(MyAppDataPath));
    FMessage.ExecuteFile = ScratchPath(OpenedCopiesFolder(MyAppDataPath), caption);
    if (ShowingOutlookItem(FMessage)) {
        if (SaveOutlookAttachment(FMessage.ExecuteFile)) OpenAttachmentFile(FMessage.ExecuteFile);
        return;
    }
    QString error;
    if (!SavePartToFile(FindAttachmentPart(FMessage, caption), FMessage.ExecuteFile, &error)) {
        FDialogs->error(error);
        return;
    }
    OpenAttachmentFile(FMessage.ExecuteFile);
}

void TFrmQlbx::OpenWithA2Execute()
{
    const QString caption = selectedCaption(2);
    if (NeverOpenedII(caption)) {
        FDialogs->information(QStringLiteral("このファイルは起動できる規定のプログラムがありません"));
        return;
    }
    if (ListView2->count() == 0 || caption.isEmpty()) return;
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

void TFrmQlbx::DecryptTnefA1Execute() { RunDecryptTnefA1(); }

bool TFrmQlbx::RunDecryptTnefA1()
{
    ListView2->clear();
    FMessage.AttachmentsII.clear();
    PageControl1->setTabVisible(PageAttach1, true);
    setCommandEnabled("SavetoDisk", false);
    setCommandEnabled("OpenWith", false);
    if (FMessage.AttachmentsI.isEmpty()) return true;

    const TTnefExtraction result = ExtractTnefAttachments(FMessage, MyAppDataPath, AnsiCodePage(), *FDialogs, FSettings.TnefMaxFiles);
    FFileDetails2 = std::make_unique<TFileAssociationDetails>(logicalDpiX());
    ListView2->setIconSize(QSize(FFileDetails2->iconSize(), FFileDetails2->iconSize()));
    for (const QString& file : result.files) FFileDetails2->AddFile(file.contains('.') ? file : file + ".dat");
    FFileDetails2->GetFileIconsAndDescriptions();
    for (int i = 0; i < result.files.size(); ++i) {
        PageControl1->setTabVisible(PageAttach2, true);
        PageControl1->setCurrentIndex(PageAttach2);
        auto* item = new QListWidgetItem(FFileDetails2->Images().value(i), result.files[i]);
        item->setToolTip(FFileDetails2->Descriptions().value(i));
        ListView2->addItem(item);
        FMessage.AttachmentsII.append({result.files[i], i, nullptr});
    }
    QApplication::processEvents();
    if (!result.error.isEmpty()) {
        FDialogs->error(result.error);
        return false;
    }
    return true;
}
