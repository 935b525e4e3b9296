#pragma once
// What the reader does to the display of the current message. The main
// window implements it with its widgets; TRecordingMessageView records the
// calls for quillbox-cli and the tests.
#include "message/CurrentMessage.h"

#include <QString>
#include <QStringList>

// Pages of the page control, by index.
enum TMessagePage { PageHtml = 0, PageAttachmentsI = 1, PageAttachmentsII = 2, PageHeader = 3 };

class IMessageView {
public:
    virtual ~IMessageView() = default;

    // Empties the eight header boxes, the text view and the HTML view (and
    // closes the web view), empties attachment lists I and II, hides the tabs
    // of the pages HTML, 添付ファイルⅠ and 添付ファイルⅡ, and disables
    // Zoom_IncMgn, Zoom_DecMgn and MessageSave. Nothing else: DBUpdate and
    // the status bar stay as they are.
    virtual void clearMessageView() = 0;

    // Shows the header record in Edit1..Edit8.
    virtual void setHeaderFields(const THeaderRecord& header) = 0;

    // Makes the tab of a page visible (without bringing it to the front).
    virtual void showPageTab(int page) = 0;
    // Brings a page to the front; its tab stays as it is (a text part brings
    // the HTML page forward without showing the tab of a message without HTML).
    virtual void setActivePage(int page) = 0;

    // The text view: emptied, then given the body's lines.
    virtual void clearText() = 0;
    virtual void setTextLines(const QStringList& lines) = 0;

    // ShowHtmlBody: page HTML to the front with its tab, zoom commands
    // enabled, the document shown at the zoom factor (1.0 is 100 %).
    virtual void showHtmlBody(const QString& html, double zoom) = 0;

    // The icon store of attachment list I: emptied before a read; each
    // attachment registers its extension (".pdf") or, for a part without a
    // name, the file name "ver.dat"; rebuild makes the list's image list
    // match what was registered.
    virtual void clearAttachmentIcons() = 0;
    virtual void registerAttachmentIcon(const QString& extensionOrFileName) = 0;
    virtual void rebuildAttachmentIcons() = 0;
    // Appends an entry to attachment list I.
    virtual void addAttachmentI(const QString& caption, int iconIndex) = 0;

    // Enables a command by its action name ("OpenWithA1", "OpenWith", "DBUpdate").
    virtual void enableCommand(const QString& actionName) = 0;

    // Third status-bar panel; empty text clears it.
    virtual void setStatusText(const QString& text) = 0;

    // True while a stored message is being re-shown (view-state bit 0x01),
    // in which case the reader leaves DBUpdate disabled.
    virtual bool isStoredMessageShown() const = 0;
};

// Records everything the reader shows, as the window would hold it.
class TRecordingMessageView : public IMessageView {
public:
    THeaderRecord header;
    QStringList textLines;
    QString html;
    double zoom = 0.0;
    bool htmlShown = false;
    QVector<TAttachmentEntry> attachmentsI;
    QStringList registeredIcons;  // since the last clearAttachmentIcons
    int iconRebuilds = 0;
    QStringList enabledCommands;  // in order of enabling, no repeats
    QString statusText;
    int activePage = -1;          // -1: none brought forward yet
    bool tabVisible[3] = {false, false, false};
    int clears = 0;
    bool storedMessage = false;   // what isStoredMessageShown answers
    QStringList log;              // every call, one line each, in order

    void clearMessageView() override;
    void setHeaderFields(const THeaderRecord& h) override;
    void showPageTab(int page) override;
    void setActivePage(int page) override;
    void clearText() override;
    void setTextLines(const QStringList& lines) override;
    void showHtmlBody(const QString& htmlText, double zoomFactor) override;
    void clearAttachmentIcons() override;
    void registerAttachmentIcon(const QString& extensionOrFileName) override;
    void rebuildAttachmentIcons() override;
    void addAttachmentI(const QString& caption, int iconIndex) override;
    void enableCommand(const QString& actionName) override;
    void setStatusText(const QString& text) override;
    bool isStoredMessageShown() const override { return storedMessage; }

    bool isEnabled(const QString& actionName) const { return enabledCommands.contains(actionName); }
    QStringList captionsI() const;
};
