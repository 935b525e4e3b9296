#pragma once
// What decryption does to the display: the text view, the HTML view, list
// II with its icons, the page control, the commands and the status bar. The
// main window implements it with its widgets; TRecordingGpgView records it
// on top of the reader's recording view, for quillbox-cli and the tests.
#include "message/MessageView.h"

#include <QMap>
#include <QString>
#include <QStringList>

class IGpgView {
public:
    virtual ~IGpgView() = default;

    virtual void clearText() = 0;
    virtual void setTextLines(const QStringList& lines) = 0;
    // The steps of ShowHtmlBody; the caller keeps MDatType as it wants it.
    virtual void showHtmlBody(const QString& html, double zoom) = 0;
    virtual void setStatusText(const QString& text) = 0;
    virtual void showPageTab(int page) = 0;
    virtual void setActivePage(int page) = 0;
    virtual void setCommandEnabled(const QString& actionName, bool enabled) = 0;

    // Attachment list II and its icon store: emptied; a new store; one
    // extension (".pdf", or "dat" for a signature) per entry; rebuilt icons;
    // an entry whose icon is the one registered at the same position.
    virtual void clearAttachmentsII() = 0;
    virtual void newAttachmentIconsII() = 0;
    virtual void registerAttachmentIconII(const QString& extension) = 0;
    virtual void rebuildAttachmentIconsII() = 0;
    virtual void addAttachmentII(const QString& caption, int iconIndex) = 0;
};

// Text, HTML, pages and status go to the reader's recording view, so that
// quillbox-cli prints what the window would show after a read.
class TRecordingGpgView : public IGpgView {
public:
    explicit TRecordingGpgView(TRecordingMessageView& view) : FView(view) {}

    QStringList captionsII;
    QStringList iconsII;           // registered since the last new store
    QMap<QString, bool> commands;  // last state set per command
    QStringList statusLog;         // every status text, in order

    void clearText() override { FView.clearText(); }
    void setTextLines(const QStringList& lines) override { FView.setTextLines(lines); }
    void showHtmlBody(const QString& html, double zoom) override { FView.showHtmlBody(html, zoom); }
    void setStatusText(const QString& text) override
    {
        statusLog << text;
        FView.setStatusText(text);
    }
    void showPageTab(int page) override { FView.showPageTab(page); }
    void setActivePage(int page) override { FView.setActivePage(page); }
    void setCommandEnabled(const QString& actionName, bool enabled) override { commands[actionName] = enabled; }
    void clearAttachmentsII() override { captionsII.clear(); }
    void newAttachmentIconsII() override { iconsII.clear(); }
    void registerAttachmentIconII(const QString& extension) override { iconsII << extension; }
    void rebuildAttachmentIconsII() override {}
    void addAttachmentII(const QString& caption, int) override { captionsII << caption; }

    TRecordingMessageView& view() { return FView; }

private:
    TRecordingMessageView& FView;
};
