/*
 * Keeps in plain fields what a window would display, so that a run without one can be inspected
 * afterwards. Each call that changes the view also appends a short line to log, which therefore
 * shows the order of calls across the different fields.
 */
#include "message/MessageView.h"

// Status text, active page, zoom, registered icons and the log itself survive a clear. Of the
// enabled commands only these three are dropped.
void TRecordingMessageView::clearMessageView()
{
    header.clear();
    textLines.clear();
    html.clear();
    htmlShown = false;
    attachmentsI.clear();
    for (bool& t : tabVisible) t = false;
    enabledCommands.removeAll(QStringLiteral("Zoom_IncMgn"));
    enabledCommands.removeAll(QStringLiteral("Zoom_DecMgn"));
    enabledCommands.removeAll(QStringLiteral("MessageSave"));
    ++clears;
    log << QStringLiteral("clear");
}

void TRecordingMessageView::setHeaderFields(const THeaderRecord& h)
{
    header = h;
    log << QStringLiteral("header");
}

void TRecordingMessageView::showPageTab(int page)
{
    // A page outside 0 to 2 changes no tab but is still logged.
    if (page >= 0 && page < 3) tabVisible[page] = true;
    log << QStringLiteral("tab %1").arg(page);
}

void TRecordingMessageView::setActivePage(int page)
{
    activePage = page;
    log << QStringLiteral("page %1").arg(page);
}

void TRecordingMessageView::clearText()
{
    textLines.clear();
    log << QStringLiteral("clearText");
}

void TRecordingMessageView::setTextLines(const QStringList& lines)
{
    textLines = lines;
    log << QStringLiteral("text %1").arg(lines.size());
}

// Selects and shows the HTML tab directly, so log gets two enable lines and then the html line,
// but no page or tab line.
void TRecordingMessageView::showHtmlBody(const QString& htmlText, double zoomFactor)
{
    html = htmlText;
    zoom = zoomFactor;
    htmlShown = true;
    activePage = PageHtml;
    tabVisible[PageHtml] = true;
    enableCommand(QStringLiteral("Zoom_IncMgn"));
    enableCommand(QStringLiteral("Zoom_DecMgn"));
    log << QStringLiteral("html %1").arg(zoomFactor);
}

void TRecordingMessageView::clearAttachmentIcons()
{
    registeredIcons.clear();
    log << QStringLiteral("clearIcons");
}

// Repeated names are kept, in the order of the calls.
void TRecordingMessageView::registerAttachmentIcon(const QString& extensionOrFileName)
{
    registeredIcons << extensionOrFileName;
    log << QStringLiteral("icon ") + extensionOrFileName;
}

void TRecordingMessageView::rebuildAttachmentIcons()
{
    ++iconRebuilds;
    log << QStringLiteral("rebuildIcons");
}

// The log line puts the index first: "a.pdf" with icon 2 gives "attach 2 a.pdf".
void TRecordingMessageView::addAttachmentI(const QString& caption, int iconIndex)
{
    attachmentsI.append({caption, iconIndex, nullptr});
    log << QStringLiteral("attach %1 %2").arg(iconIndex).arg(caption);
}

void TRecordingMessageView::enableCommand(const QString& actionName)
{
    // A name is stored once, however often it is enabled, while log records each request.
    if (!enabledCommands.contains(actionName)) enabledCommands << actionName;
    log << QStringLiteral("enable ") + actionName;
}

void TRecordingMessageView::setStatusText(const QString& text)
{
    statusText = text;
    log << QStringLiteral("status ") + text;
}

QStringList TRecordingMessageView::captionsI() const
{
    QStringList out;
    for (const auto& e : attachmentsI) out << e.caption;
    return out;
}
