// OpenPGP decryption in the window: armoured bodies met by the reader, the
// GnuPG commands of the attachment lists, and gpg stopped when the window
// closes. The roads themselves live in message/gpg.
#include "app/QlbxMain.h"

#include "core/Delay.h"

#include "message/AttachmentCommands.h"
#include "message/gpg/GpgDecryption.h"
#include "app/MessageViewer.h"


namespace {
// The window's text view, list II and status bar for decryption.
class TWindowGpgView : public IGpgView {
public:
    explicit TWindowGpgView(TFrmQlbx& window) : W(window) {}

    void clearText() override { W.viewer().clearText(); }
    void setTextLines(const QStringList& lines) override { W.viewer().setTextLines(lines); }
    void showHtmlBody(const QString& html, double zoom) override { W.viewer().showHtmlBody(html, zoom); }
    void setStatusText(const QString& text) override { W.setStatusText(text); }
    void showPageTab(int page) override { W.viewer().showPageTab(page); }
    void setActivePage(int page) override { W.viewer().setActivePage(page); }
    void setCommandEnabled(const QString& name, bool enabled) override { W.setCommandEnabled(name, enabled); }
    void clearAttachmentsII() override { W.viewer().clearAttachmentsII(); }
    void newAttachmentIconsII() override { W.viewer().newAttachmentIconsII(); }
    void registerAttachmentIconII(const QString& extension) override { W.viewer().registerAttachmentIconII(extension); }
    void rebuildAttachmentIconsII() override { W.viewer().rebuildAttachmentIconsII(); }
    void addAttachmentII(const QString& caption, int iconIndex) override { W.viewer().addAttachmentII(caption, iconIndex); }

private:
    TFrmQlbx& W;
};

// The window's boxes wherever they go at the moment of asking. Decryption
// lives as long as the window but may first be needed while "メールを開く"
// routes the boxes to its run's report, which ends with the run: a
// reference taken then was left pointing at it (a failure reported later
// crashed the window).
class TWindowDialogs : public Dialogs {
public:
    explicit TWindowDialogs(TFrmQlbx& window) : W(window) {}
    void information(const QString& text) override { W.dialogs().information(text); }
    void error(const QString& text) override { W.dialogs().error(text); }
    Answer question(const QString& text, Answer preselected) override { return W.dialogs().question(text, preselected); }
    QStringList openFiles(const QString& caption, const QString& folder, const QStringList& filters, int* filterIndex) override
    {
        return W.dialogs().openFiles(caption, folder, filters, filterIndex);
    }
    QString saveFile(const QString& caption, const QString& path, const QStringList& filters, int* filterIndex) override
    {
        return W.dialogs().saveFile(caption, path, filters, filterIndex);
    }
    QString chooseFolder(const QString& caption, const QString& folder) override { return W.dialogs().chooseFolder(caption, folder); }
    bool askPassword(const QString& user, const QString& where, QString* password, bool* save) override
    {
        return W.dialogs().askPassword(user, where, password, save);
    }
    bool waitFor(const QString& text, const std::function<bool()>& finished) override
    {
        return W.dialogs().waitFor(text, finished);
    }

private:
    TFrmQlbx& W;
};
} // namespace

// Members are destroyed in reverse: the process slots, which drop their
// handlers, go before the roads those handlers call.
class TWindowGpg {
public:
    explicit TWindowGpg(TFrmQlbx& w)
        : view(w), dialogs(w), gpg(w.FMessage, w.FSettings.Params, view, dialogs, processSlots, w.MyAppDataPath),
          processSlots(dialogs, TerminateState)
    {
    }
    TWindowGpgView view;
    TWindowDialogs dialogs;
    TGpgDecryption gpg;
    TGpgProcessSlots processSlots;
};

TWindowGpg& TFrmQlbx::Gpg()
{
    if (!FGpg) {
        FGpg = std::make_shared<TWindowGpg>(*this);
        // An Outlook item's attachments are written through its session.
        FGpg->gpg.setListISaver([this](const QString& caption, const QString& path, QString* error) {
            if (ShowingOutlookItem(FMessage)) return SaveOutlookAttachment(path, error);
            return SavePartToFile(FindAttachmentPart(FMessage, caption), path, error);
        });
    }
    FGpg->gpg.setWorkingFolder(MyAppDataPath);
    return *FGpg;
}

void TFrmQlbx::ApplyGpgDefaults() { ApplyGpgPathDefault(FSettings.Params); }

void TFrmQlbx::StopGpg()
{
    if (FGpg) FGpg->processSlots.stopAll();
}

bool TFrmQlbx::RunDecryptArmouredBody(const QStringList& lines, bool withParts)
{
    Gpg().gpg.DecryptArmouredBody(lines, withParts);
    // The read goes on whatever gpg did; a failure has been shown.
    return true;
}

GMimeObject* TFrmQlbx::DecryptedOutputPart(const QString& caption) const
{
    return FGpg ? FGpg->gpg.OutputPart(caption) : nullptr;
}

void TFrmQlbx::DecryptGpgExecute()
{
    if (activePage() == PageAttach1) DecryptGpgA1Execute();
}

void TFrmQlbx::SaveToDiskDGpgExecute()
{
    if (activePage() == PageAttach1) SaveToDiskD1GpgExecute();
    else if (activePage() == PageAttach2) SaveToDiskD2GpgExecute();
}

void TFrmQlbx::DecryptGpgA1Execute()
{
    Gpg().gpg.DecryptGpgA1(FViewer->selectedCaption(1));
    FillParameterEditor();  // DLMTDStr1/2 may have got their defaults
}

void TFrmQlbx::SaveToDiskD1GpgExecute()
{
    Gpg().gpg.SaveToDiskD1Gpg(FViewer->selectedCaption(1), FSettings.MLStore_Path);
    FillParameterEditor();
}

void TFrmQlbx::SaveToDiskD2GpgExecute()
{
    Gpg().gpg.SaveToDiskD2Gpg(FViewer->selectedCaption(2), FSettings.MLStore_Path);
    FillParameterEditor();
}
