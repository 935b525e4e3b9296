/*
 * Builds the widgets that show one message and keeps them in step with the shared current message
 * and the window's commands. A new message starts with clearMessageView, then header fields, text
 * or HTML and attachments are put in through the setter methods. HTML goes to the web view first
 * and falls back to the text view when that fails. Attachment icons follow a fixed order: register
 * the types, rebuild the store, then add entries by icon index. Selections, double clicks, focus
 * and mouse movement come back through signals and the event filter, which switch the host's
 * commands on and off. The page control must be set before a method that shows or clears pages
 * runs.
 */
#include "app/MessageViewer.h"

#include "app/AreaHost.h"
#include "app/HtmlView.h"
#include "app/ProgressiveText.h"
#include "core/ViewRules.h"
#include "message/AttachmentCommands.h"
#include "message/MessageParts.h"
#include "message/icons/FileAssociationDetails.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>

namespace {
// UTF-8 captions in the order of FEdit[0..7]. setHeaderFields fills the boxes in the same order,
// so a change here needs the same change there.
const char* kEditLabels[8] = {"メッセージ ID:", "受信日時:", "アカウント キー:", "送信名(差出人):",
                              "送信アドレス(差出人):", "受信名(アカウント):", "受信アドレス(宛先):",
                              "題目(メール件名):"};
// How long an HTML body may take to appear before the text view shows it.
constexpr int kWebViewWaitMs = 15000;
// An entry of an attachment list, with the icon and description its
// file type was given (none while the icons are not made yet).
void AddAttachmentItem(QListWidget* list, const TFileAssociationDetails* icons, const QString& caption, int iconIndex)
{
    auto* item = new QListWidgetItem(caption);
    // An index the store does not hold gives an empty icon and tool tip through value(), so the
    // entry still appears with its caption.
    if (icons) {
        item->setIcon(icons->Images().value(iconIndex));
        item->setToolTip(icons->Descriptions().value(iconIndex));
    }
    // The list takes ownership of the item; clearing the list deletes it.
    list->addItem(item);
}
} // namespace

// The message and the host are held by reference and must outlive the viewer. The page control is
// not known yet at this point; setPageControl supplies it later.
TMessageViewer::TMessageViewer(TCurrentMessage& message, IAreaHost& host, THooks hooks, QObject* parent)
    : QObject(parent), FMessage(message), FHost(host), FHooks(std::move(hooks))
{
    build();
}

// Defined here rather than in the header because the icon stores are unique_ptrs to a type the
// header only forward-declares; deleting them needs the full type.
TMessageViewer::~TMessageViewer() = default;

void TMessageViewer::build()
{
    FEditor = new QPlainTextEdit;
    FEditor->setObjectName("Editor");
    FEditor->setReadOnly(true);
    FEditor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    FEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    FEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Focus events reach the editor itself while mouse events go to its viewport, so the filter
    // has to sit on both.
    FEditor->installEventFilter(this);
    FEditor->viewport()->installEventFilter(this);
    FEditorFill = new TProgressiveText(FEditor);
    connect(FEditor, &QPlainTextEdit::textChanged, this, &TMessageViewer::textChanged);
    connect(FEditor, &QPlainTextEdit::cursorPositionChanged, this, &TMessageViewer::caretMoved);

    FHtml = new THtmlView;
    // A count of zero leaves the status text alone, so a page with nothing blocked does not
    // overwrite an earlier message.
    connect(FHtml, &THtmlView::blockedRequestsChanged, this, [this](int n) {
        if (n > 0) FHost.setStatusText(QStringLiteral("外部コンテンツ %1 件をブロックしました").arg(n));
    });

    // Loops over the addresses of the two members so that each pointer is assigned here and both
    // lists get identical settings.
    for (QListWidget** list : {&FList1, &FList2}) {
        *list = new QListWidget;
        (*list)->setViewMode(QListView::IconMode);
        (*list)->setResizeMode(QListView::Adjust);
        (*list)->setWordWrap(true);
        (*list)->setGridSize(QSize(110, 80));
        (*list)->setContextMenuPolicy(Qt::CustomContextMenu);
        (*list)->installEventFilter(this);
    }
    FList1->setObjectName("ListView1");
    FList2->setObjectName("ListView2");

    FInfoPage = new QWidget;
    auto* form = new QFormLayout(FInfoPage);
    for (int i = 0; i < 8; ++i) {
        FEdit[i] = new QLineEdit(FInfoPage);
        FEdit[i]->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        form->addRow(QString::fromUtf8(kEditLabels[i]), FEdit[i]);
    }

    FMemo1 = new QPlainTextEdit;
    FMemo1->setObjectName("Memo1");

    TFileAssociationDetails::SetFallbackIcon(QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    // The row is stored before the empty check, so losing the selection records -1 in
    // SelectedEntryI. The commands are left as they are in that case; eventFilter turns them off
    // when the mouse leaves the list.
    connect(FList1, &QListWidget::itemSelectionChanged, this, [this] {
        FMessage.SelectedEntryI = selectedRow(1);
        const QString caption = selectedCaption(1);
        if (caption.isEmpty()) return;
        applyListState(1, SelectionStateI(caption));
        FHost.setStatusText(caption);
    });
    connect(FList2, &QListWidget::itemSelectionChanged, this, [this] {
        const QString caption = selectedCaption(2);
        if (!caption.isEmpty()) applyListState(2, SelectionStateII(caption));
    });
    connect(FList1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        FHost.setStatusText(item->text());
        emit entryIDoubleClicked(DoubleClickDecrypts(item->text()));
    });
}

QWidget* TMessageViewer::page(int index) const
{
    switch (index) {
    case PageHtml: return FHtml;
    case PageAttachmentsI: return FList1;
    case PageAttachmentsII: return FList2;
    case PageHeader: return FInfoPage;
    case kDataPage: return FMemo1;
    default: return nullptr;
    }
}

QWidget* TMessageViewer::textPanel() const { return FEditor; }

// SavetoDisk and OpenWith serve both lists, so they follow whichever list had the latest
// selection. The remaining commands belong to one list and are left untouched when the other one
// calls.
void TMessageViewer::applyListState(int list, const TAttachmentCommandState& s)
{
    FHost.setCommandEnabled("SavetoDisk", s.savetoDisk);
    FHost.setCommandEnabled("OpenWith", s.openWith);
    if (list == 1) {
        FHost.setCommandEnabled("SaveToDiskA1", s.savetoDisk);
        FHost.setCommandEnabled("DecryptGpg", s.decryptGpg);
        FHost.setCommandEnabled("SaveToDiskDGpg", s.saveToDiskDGpg);
    } else {
        FHost.setCommandEnabled("SaveToDiskA2", s.savetoDisk);
        FHost.setCommandEnabled("OpenWithA2", s.openWith);
    }
}

void TMessageViewer::clearMessageView()
{
    // Cleared first, since setStatusText would otherwise append the old message's note to the next
    // message's status.
    FDisplayNote.clear();
    for (QLineEdit* e : FEdit) e->clear();
    FMemo1->clear();
    FEditorFill->clear();
    FHost.setCommandEnabled("Zoom_IncMgn", false);
    FHost.setCommandEnabled("Zoom_DecMgn", false);
    FHtml->clearPage();
    FList1->clear();
    FList2->clear();
    // An attachment opened with its program goes with the lists.
    RemoveOpenedCopy(FMessage);
    for (int page : {PageAttachmentsI, PageAttachmentsII, PageHtml}) FPages->setTabVisible(page, false);
    FHost.setCommandEnabled("MessageSave", false);
}

// The pointer table must stay in the order of kEditLabels; headerField reads the boxes back by the
// same index.
void TMessageViewer::setHeaderFields(const THeaderRecord& h)
{
    const QString* fields[8] = {&h.MessageId,  &h.MessageDate,   &h.AccountKey,     &h.SenderName,
                                &h.SenderAddress, &h.RecieveName, &h.RecieveAddress, &h.MessageSubject};
    for (int i = 0; i < 8; ++i) {
        FEdit[i]->setText(*fields[i]);
        // setText leaves the cursor at the end, which would scroll a long value to its tail;
        // position 0 shows its beginning.
        FEdit[i]->setCursorPosition(0);
    }
}

void TMessageViewer::showPageTab(int page) { FPages->setTabVisible(page, true); }
void TMessageViewer::setActivePage(int page) { FPages->setCurrentIndex(page); }
void TMessageViewer::clearText() { FEditorFill->clear(); }
void TMessageViewer::setTextLines(const QStringList& lines) { setText(lines.join('\n')); }

// Runs in a fixed order: the hooks and the profile folder come before showHtml, because that call
// may create the web view and needs the folder by then. The call returns only once the page has
// loaded, failed or timed out.
void TMessageViewer::showHtmlBody(const QString& html, double zoom)
{
    FMessage.MDatType = MDatHtml;
    if (FPages->currentIndex() != PageHtml) FPages->setCurrentIndex(PageHtml);
    FPages->setTabVisible(PageHtml, true);
    FHooks.htmlShowing();
    FHtml->setProfileFolder(FHooks.webViewFolder());
    // The pause applies only when a view has yet to be built; one kept by clearPage is reused
    // without it.
    if (!FHtml->isCreated()) FHooks.prescribedPause(100);
    FHost.setCommandEnabled("Zoom_IncMgn", true);
    FHost.setCommandEnabled("Zoom_DecMgn", true);
    FHtml->setZoomFactor(zoom);
    // The resolver captures this raw pointer, so the parsed message must stay alive as long as the
    // page can still ask for its parts. clearPage ends that when the message is cleared.
    GMimeMessage* parsed = FMessage.ParsedMessage.get();
    // Started after the pause, so the time reported in nanoseconds covers showHtml alone.
    QElapsedTimer waited;
    waited.start();
    const bool shown = FHtml->showHtml(
        html, [parsed](const QString& cid, QByteArray* data, QString* type) {
            return FindPartByContentId(parsed, cid, data, type);
        },
        kWebViewWaitMs);
    // The wait for a new view to come up and report its page.
    FHooks.waited(waited.nsecsElapsed());
    // Closing the view makes isCreated false, so the next HTML message builds a fresh one. The
    // zoom commands go off again because the text view now holds the body, as raw HTML source.
    if (!shown) {
        // Without a web view the text view still lets the user read the mail.
        FHtml->closeView();
        FHost.setCommandEnabled("Zoom_IncMgn", false);
        FHost.setCommandEnabled("Zoom_DecMgn", false);
        setText(html);
        FDisplayNote = QStringLiteral("HTML表示を開始できないため、HTMLをテキストとして表示しています");
        FHost.setStatusText(FDisplayNote);
    } else if (HtmlViewWithoutSandbox() && !FToldNoSandbox) {
        // Set once and never reset, so the notice appears with the first HTML page shown and not
        // with later messages.
        FToldNoSandbox = true;
        FDisplayNote = QStringLiteral("管理者(root)で実行しているため、HTML表示はサンドボックスなしで動作しています");
        FHost.setStatusText(FDisplayNote);
    }
}

// Starts a new, empty store sized for the current DPI; icon indexes handed out for the previous
// store no longer apply.
void TMessageViewer::clearAttachmentIcons()
{
    FIcons1 = std::make_unique<TFileAssociationDetails>(FHooks.dpi());
    const int size = FIcons1->iconSize();
    FList1->setIconSize(QSize(size, size));
}

void TMessageViewer::registerAttachmentIcon(const QString& extensionOrFileName)
{
    if (!FIcons1) clearAttachmentIcons();
    // A leading dot decides the route: ".pdf" is registered as an extension, "report.pdf" as a
    // file name.
    if (extensionOrFileName.startsWith('.')) FIcons1->AddExtension(extensionOrFileName);
    else FIcons1->AddFile(extensionOrFileName);
}

void TMessageViewer::rebuildAttachmentIcons()
{
    if (FIcons1) FIcons1->GetFileIconsAndDescriptions();
}

void TMessageViewer::addAttachmentI(const QString& caption, int iconIndex)
{
    AddAttachmentItem(FList1, FIcons1.get(), caption, iconIndex);
}

void TMessageViewer::enableCommand(const QString& actionName) { FHost.setCommandEnabled(actionName, true); }

void TMessageViewer::setStatusText(const QString& text)
{
    // An empty text clears the status without the note. Otherwise the note follows: "Done" becomes
    // "Done -- " plus the note.
    if (text.isEmpty() || FDisplayNote.isEmpty()) FHost.setStatusText(text);
    else FHost.setStatusText(text + QStringLiteral(" -- ") + FDisplayNote);
}

bool TMessageViewer::isStoredMessageShown() const { return FHooks.storedMessageShown(); }

void TMessageViewer::clearAttachmentsII() { FList2->clear(); }

void TMessageViewer::newAttachmentIconsII()
{
    FIcons2 = std::make_unique<TFileAssociationDetails>(FHooks.dpi());
    FList2->setIconSize(QSize(FIcons2->iconSize(), FIcons2->iconSize()));
}

void TMessageViewer::registerAttachmentIconII(const QString& extension)
{
    if (!FIcons2) newAttachmentIconsII();
    // Accepts the extension with or without its dot: "pdf" and ".pdf" both register as ".pdf".
    FIcons2->AddExtension(extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension);
}

void TMessageViewer::rebuildAttachmentIconsII()
{
    if (FIcons2) FIcons2->GetFileIconsAndDescriptions();
}

void TMessageViewer::addAttachmentII(const QString& caption, int iconIndex)
{
    AddAttachmentItem(FList2, FIcons2.get(), caption, iconIndex);
}

// Files are registered in list order, and the same index then picks the icon, the description and
// the AttachmentsII entry. Existing entries of list II are kept, and an empty list of files brings
// no tab forward.
void TMessageViewer::showTnefFiles(const QStringList& files)
{
    newAttachmentIconsII();
    // The ".dat" ending only serves the icon lookup: "notes" is looked up as "notes.dat" but
    // listed as "notes".
    for (const QString& file : files) FIcons2->AddFile(file.contains('.') ? file : file + ".dat");
    FIcons2->GetFileIconsAndDescriptions();
    for (int i = 0; i < files.size(); ++i) {
        FPages->setTabVisible(PageAttachmentsII, true);
        FPages->setCurrentIndex(PageAttachmentsII);
        auto* item = new QListWidgetItem(FIcons2->Images().value(i), files[i]);
        item->setToolTip(FIcons2->Descriptions().value(i));
        FList2->addItem(item);
        FMessage.AttachmentsII.append({files[i], i, nullptr});
    }
}

// The index is not checked; callers must keep it within 0..7.
QString TMessageViewer::headerField(int index) const { return FEdit[index]->text(); }

QString TMessageViewer::selectedCaption(int list) const
{
    const QList<QListWidgetItem*> items = attachmentList(list)->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

int TMessageViewer::selectedRow(int list) const
{
    const QListWidget* view = attachmentList(list);
    const QList<QListWidgetItem*> items = view->selectedItems();
    return items.isEmpty() ? -1 : view->row(items.first());
}

int TMessageViewer::attachmentCount(int list) const { return attachmentList(list)->count(); }

void TMessageViewer::setText(const QString& text) { FEditorFill->setText(text); }
QString TMessageViewer::text() const { return FEditorFill->text(); }
bool TMessageViewer::textEmpty() const { return FEditor->document()->isEmpty(); }
QTextCursor TMessageViewer::textCursor() const { return FEditor->textCursor(); }
void TMessageViewer::setTextFont(const QFont& font) { FEditor->setFont(font); }
QFont TMessageViewer::textFont() const { return FEditor->font(); }
void TMessageViewer::focusText() { FEditor->setFocus(); }
void TMessageViewer::repaintText() { FEditor->repaint(); }

// Narrower than clearMessageView: header boxes, HTML page, tabs, commands and the display note
// stay as they are.
void TMessageViewer::emptyListsAndText()
{
    FList1->clear();
    FList2->clear();
    FEditorFill->clear();
}

double TMessageViewer::stepZoom(bool larger)
{
    if (FPages->currentIndex() != PageHtml) FPages->setCurrentIndex(PageHtml);
    const double factor = ZoomStep(FHtml->zoomFactor(), larger);
    FHtml->setZoomFactor(factor);
    return factor;
}

void TMessageViewer::releaseHtmlProfile() { FHtml->releaseProfile(); }
void TMessageViewer::setHtmlProfileFolder(const QString& folder) { FHtml->setProfileFolder(folder); }

// The menu is captured as a plain pointer and must outlive the connection. Each call adds another
// connection, so call this once.
void TMessageViewer::setTextPopup(QMenu* menu)
{
    FEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FEditor, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(FEditor->mapToGlobal(at)); });
}

void TMessageViewer::setListPopup(int list, QMenu* menu, const QList<QAction*>& shortcuts)
{
    QListWidget* view = attachmentList(list);
    view->addActions(shortcuts);
    // The requested position is relative to the list's viewport, so the viewport does the mapping
    // to the screen.
    connect(view, &QWidget::customContextMenuRequested, this,
            [view, menu](const QPoint& at) { menu->popup(view->viewport()->mapToGlobal(at)); });
}

// Only observes: it ends in the base class, which returns false, so the widgets still receive
// their events.
bool TMessageViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FEditor && event->type() == QEvent::FocusIn) emit textFocusChanged(true);
    if (watched == FEditor && event->type() == QEvent::FocusOut) emit textFocusChanged(false);
    // Printing is re-evaluated as the mouse enters the text view, not on each text change.
    if (event->type() == QEvent::Enter && (watched == FEditor->viewport() || watched == FEditor))
        FHost.setCommandEnabled("EditorPrint", !textEmpty());
    // With an entry selected the commands stay on, so the user can move from the list to a menu or
    // tool bar and use them.
    if (event->type() == QEvent::Leave && watched == FList1 && FList1->selectedItems().isEmpty())
        for (const char* name : {"SavetoDisk", "OpenWith", "DecryptGpg", "SaveToDiskDGpg"}) FHost.setCommandEnabled(name, false);
    if (event->type() == QEvent::Leave && watched == FList2 && FList2->selectedItems().isEmpty())
        for (const char* name : {"SavetoDisk", "SaveToDiskA2", "OpenWith", "OpenWithA2"}) FHost.setCommandEnabled(name, false);
    return QObject::eventFilter(watched, event);
}
