/*
 * Carries out the reader's requests on the main window's widgets. It keeps no state of its own:
 * the icon collection and the status note live in the window it refers to. Attachment icons need
 * an order of calls: clearAttachmentIcons starts a new collection, registerAttachmentIcon fills
 * it, rebuildAttachmentIcons fetches icons and descriptions, and addAttachmentI then picks them by
 * index.
 */
#include "app/WindowMessageView.h"

#include "app/QlbxMain.h"

#include <QAction>
#include <QFile>
#include "message/AttachmentCommands.h"
#include "message/icons/FileAssociationDetails.h"
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include "app/HtmlView.h"

void TWindowMessageView::clearMessageView()
{
    FWindow.FDisplayNote.clear();
    for (QLineEdit* e : FWindow.Edit) e->clear();
    FWindow.Memo1->clear();
    FWindow.ClearEditor();
    FWindow.setCommandEnabled("Zoom_IncMgn", false);
    FWindow.setCommandEnabled("Zoom_DecMgn", false);
    FWindow.EdgeBrowser1->clearPage();
    FWindow.ListView1->clear();
    FWindow.ListView2->clear();
    // An attachment opened with its program goes with the lists.
    RemoveOpenedCopy(FWindow.FMessage);
    // Tabs are hidden, not removed, so the page numbers stay valid and showPageTab can bring one
    // back.
    for (int page : {TFrmQlbx::PageAttach1, TFrmQlbx::PageAttach2, TFrmQlbx::PageHtml})
        FWindow.PageControl1->setTabVisible(page, false);
    FWindow.setCommandEnabled("MessageSave", false);
}

void TWindowMessageView::setHeaderFields(const THeaderRecord& h)
{
    // The order must match the window's Edit boxes, which are filled by index: Edit[0] gets the
    // message id, Edit[7] the subject.
    const QString* fields[8] = {&h.MessageId,  &h.MessageDate,   &h.AccountKey,     &h.SenderName,
                                &h.SenderAddress, &h.RecieveName, &h.RecieveAddress, &h.MessageSubject};
    for (int i = 0; i < 8; ++i) {
        FWindow.Edit[i]->setText(*fields[i]);
        // setText leaves the cursor at the end, so a long value would show its tail; position 0
        // shows its start.
        FWindow.Edit[i]->setCursorPosition(0);
    }
}

void TWindowMessageView::showPageTab(int page) { FWindow.PageControl1->setTabVisible(page, true); }

void TWindowMessageView::setActivePage(int page) { FWindow.PageControl1->setCurrentIndex(page); }

void TWindowMessageView::clearText() { FWindow.ClearEditor(); }

void TWindowMessageView::setTextLines(const QStringList& lines)
{
    FWindow.SetEditorText(lines.join('\n'));
}

void TWindowMessageView::showHtmlBody(const QString& html, double zoom)
{
    FWindow.ShowHtmlBody(html, zoom);
}

void TWindowMessageView::clearAttachmentIcons()
{
    FWindow.FFileDetails = std::make_unique<TFileAssociationDetails>(FWindow.logicalDpiX());
    const int size = FWindow.FFileDetails->iconSize();
    FWindow.ListView1->setIconSize(QSize(size, size));
}

void TWindowMessageView::registerAttachmentIcon(const QString& extensionOrFileName)
{
    // A registration with no clear before it starts the collection itself, so the pointer is set
    // below.
    if (!FWindow.FFileDetails) clearAttachmentIcons();
    if (extensionOrFileName.startsWith('.')) FWindow.FFileDetails->AddExtension(extensionOrFileName);
    else FWindow.FFileDetails->AddFile(extensionOrFileName);
}

void TWindowMessageView::rebuildAttachmentIcons()
{
    if (FWindow.FFileDetails) FWindow.FFileDetails->GetFileIconsAndDescriptions();
}

void TWindowMessageView::addAttachmentI(const QString& caption, int iconIndex)
{
    auto* item = new QListWidgetItem(caption);
    if (FWindow.FFileDetails) {
        item->setIcon(FWindow.FFileDetails->Images().value(iconIndex));
        item->setToolTip(FWindow.FFileDetails->Descriptions().value(iconIndex));
    }
    FWindow.ListView1->addItem(item);
}

void TWindowMessageView::enableCommand(const QString& actionName) { FWindow.setCommandEnabled(actionName, true); }

void TWindowMessageView::setStatusText(const QString& text)
{
    // The note is added only when both parts have text: "Saved" with the note "Draft" gives "Saved
    // -- Draft". An empty text empties the bar even while a note is set.
    if (text.isEmpty() || FWindow.FDisplayNote.isEmpty()) FWindow.setStatusText(text);
    else FWindow.setStatusText(text + QStringLiteral(" -- ") + FWindow.FDisplayNote);
}

bool TWindowMessageView::isStoredMessageShown() const { return (FWindow.pmode & kStoredMessageBit) != 0; }
