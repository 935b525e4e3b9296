#include "WindowMessageView.h"

#include "QlbxMain.h"

#include <QAction>
#include <QFileIconProvider>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include "HtmlView.h"

void TWindowMessageView::clearMessageView()
{
    FWindow.FHtmlFallbackNote.clear();
    for (QLineEdit* e : FWindow.Edit) e->clear();
    FWindow.Memo1->clear();
    FWindow.Editor->clear();
    FWindow.setCommandEnabled("Zoom_IncMgn", false);
    FWindow.setCommandEnabled("Zoom_DecMgn", false);
    FWindow.EdgeBrowser1->closeView();
    FWindow.ListView1->clear();
    FWindow.ListView2->clear();
    for (int page : {TFrmQlbx::PageAttach1, TFrmQlbx::PageAttach2, TFrmQlbx::PageHtml})
        FWindow.PageControl1->setTabVisible(page, false);
    FWindow.setCommandEnabled("MessageSave", false);
}

void TWindowMessageView::setHeaderFields(const THeaderRecord& h)
{
    const QString* fields[8] = {&h.MessageId,  &h.MessageDate,   &h.AccountKey,     &h.SenderName,
                                &h.SenderAddress, &h.RecieveName, &h.RecieveAddress, &h.MessageSubject};
    for (int i = 0; i < 8; ++i) {
        FWindow.Edit[i]->setText(*fields[i]);
        FWindow.Edit[i]->setCursorPosition(0);
    }
}

void TWindowMessageView::showPageTab(int page) { FWindow.PageControl1->setTabVisible(page, true); }

void TWindowMessageView::setActivePage(int page)
{
    FWindow.PageControl1->setTabVisible(page, true);
    FWindow.PageControl1->setCurrentIndex(page);
}

void TWindowMessageView::clearText() { FWindow.Editor->clear(); }

void TWindowMessageView::setTextLines(const QStringList& lines)
{
    // One setPlainText keeps a long body from being laid out line by line.
    FWindow.Editor->setPlainText(lines.join('\n'));
}

void TWindowMessageView::showHtmlBody(const QString& html, double zoom)
{
    FWindow.ShowHtmlBody(html, zoom);
}

// Until the icon store of the attachment lists arrives, every entry shows the
// generic file icon.
void TWindowMessageView::clearAttachmentIcons() {}
void TWindowMessageView::registerAttachmentIcon(const QString&) {}
void TWindowMessageView::rebuildAttachmentIcons() {}

void TWindowMessageView::addAttachmentI(const QString& caption, int)
{
    static const QFileIconProvider provider;
    FWindow.ListView1->addItem(new QListWidgetItem(provider.icon(QFileIconProvider::File), caption));
}

void TWindowMessageView::enableCommand(const QString& actionName) { FWindow.setCommandEnabled(actionName, true); }

void TWindowMessageView::setStatusText(const QString& text)
{
    if (text.isEmpty() || FWindow.FHtmlFallbackNote.isEmpty()) FWindow.setStatusText(text);
    else FWindow.setStatusText(text + QStringLiteral(" -- ") + FWindow.FHtmlFallbackNote);
}

bool TWindowMessageView::isStoredMessageShown() const { return (FWindow.pmode & 0x01) != 0; }
