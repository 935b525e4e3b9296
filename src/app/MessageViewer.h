#pragma once
// The message viewer: the eight header boxes (Edit1..Edit8), the text view
// (Editor), the HTML page (EdgeBrowser1), attachment lists I and II
// (ListView1/2) with their icon stores, and the data page (Memo1). It owns
// these widgets; the window places them on its upper panel and its pages
// and hands the page control over for showing tabs. It is the window's
// IMessageView, and what decryption shows goes through it too.
#include "message/MessageView.h"

#include <QFont>
#include <QObject>
#include <QTextCursor>
#include <functional>
#include <memory>

class IAreaHost;
class QAction;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class TFileAssociationDetails;
class THtmlView;
class TProgressiveText;

class TMessageViewer : public QObject, public IMessageView {
    Q_OBJECT
public:
    // What the viewer needs of the window beyond IAreaHost.
    struct THooks {
        std::function<bool()> storedMessageShown;           // view-state bit 0x01
        std::function<void(std::uint32_t)> prescribedPause;  // the reader's interface waits
        std::function<void(qint64)> waited;                  // time spent waiting for the web view
        std::function<void()> htmlShowing;                   // before a web view comes up
        std::function<QString()> webViewFolder;
        std::function<int()> dpi;
    };
    TMessageViewer(TCurrentMessage& message, IAreaHost& host, THooks hooks, QObject* parent = nullptr);
    ~TMessageViewer() override;

    // The widgets to place, by the page control's index (PageHtml,
    // attachments I and II, the header page; kDataPage for Memo1), and the
    // text view for the upper panel. The page control is handed back so the
    // viewer can show and bring forward its own pages.
    static constexpr int kDataPage = -1;
    QWidget* page(int index) const;
    QWidget* textPanel() const;
    void setPageControl(QTabWidget* pages) { FPages = pages; }

    // IMessageView.
    void clearMessageView() override;
    void setHeaderFields(const THeaderRecord& header) override;
    void showPageTab(int page) override;
    void setActivePage(int page) override;
    void clearText() override;
    void setTextLines(const QStringList& lines) override;
    // Also sets MDatType; falls back to the text view when the web view
    // cannot be made.
    void showHtmlBody(const QString& html, double zoom) override;
    void clearAttachmentIcons() override;
    void registerAttachmentIcon(const QString& extensionOrFileName) override;
    void rebuildAttachmentIcons() override;
    void addAttachmentI(const QString& caption, int iconIndex) override;
    void enableCommand(const QString& actionName) override;
    void setStatusText(const QString& text) override;
    bool isStoredMessageShown() const override;

    // Attachment list II and its icon store (decryption and TNEF fill it).
    void clearAttachmentsII();
    void newAttachmentIconsII();
    void registerAttachmentIconII(const QString& extension);
    void rebuildAttachmentIconsII();
    void addAttachmentII(const QString& caption, int iconIndex);
    // List II filled with the files a TNEF stream gave, its page in front.
    void showTnefFiles(const QStringList& files);

    // The header boxes' texts, 0..7.
    QString headerField(int index) const;
    // The caption and row of the selected entry of list 1 or 2 (empty, -1).
    QString selectedCaption(int list) const;
    int selectedRow(int list) const;
    int attachmentCount(int list) const;

    // The text view's content: set, cleared and read through these, since a
    // long body is still being filled in after it first shows.
    void setText(const QString& text);
    QString text() const;
    bool textEmpty() const;
    QTextCursor textCursor() const;
    void setTextFont(const QFont& font);
    QFont textFont() const;
    void focusText();
    void repaintText();
    // Empties attachment lists I and II and the text view.
    void emptyListsAndText();

    // Zoom of the HTML page one step larger or smaller; the new factor.
    double stepZoom(bool larger);
    // Stops the web view's profile from being used (the folder goes next).
    void releaseHtmlProfile();
    void setHtmlProfileFolder(const QString& folder);

    // The pop-ups of the text view and of each list (with the actions
    // whose shortcuts work in the list).
    void setTextPopup(QMenu* menu);
    void setListPopup(int list, QMenu* menu, const QList<QAction*>& shortcuts);
    // The font bar sets the text view's character attributes itself.
    QPlainTextEdit* textViewForFontBar() const { return FEditor; }

    // For tests: the widgets as they are.
    QLineEdit* headerBox(int index) const { return FEdit[index]; }
    QPlainTextEdit* textView() const { return FEditor; }
    THtmlView* htmlView() const { return FHtml; }
    QListWidget* attachmentList(int list) const { return list == 1 ? FList1 : FList2; }
    TFileAssociationDetails* iconStore(int list) const { return list == 1 ? FIcons1.get() : FIcons2.get(); }

signals:
    void textChanged();
    void caretMoved();
    void textFocusChanged(bool in);
    // The double-clicked entry of list I: decrypt it or open it.
    void entryIDoubleClicked(bool decrypt);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void applyListState(int list, const struct TAttachmentCommandState& state);

    TCurrentMessage& FMessage;
    IAreaHost& FHost;
    THooks FHooks;
    QTabWidget* FPages = nullptr;
    QWidget* FInfoPage = nullptr;
    QLineEdit* FEdit[8] = {};
    QPlainTextEdit* FEditor = nullptr;
    TProgressiveText* FEditorFill = nullptr;
    THtmlView* FHtml = nullptr;
    QListWidget* FList1 = nullptr;
    QListWidget* FList2 = nullptr;
    QPlainTextEdit* FMemo1 = nullptr;
    std::unique_ptr<TFileAssociationDetails> FIcons1;
    std::unique_ptr<TFileAssociationDetails> FIcons2;
    // Said after the read's own status text: that the HTML went to the text
    // view, or (once) that the web engine runs without its sandbox.
    QString FDisplayNote;
    bool FToldNoSandbox = false;
};
