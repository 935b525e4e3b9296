// Work modes, the list-closing step, zoom, list font size, printing and the
// editor services of the main window.
#include "app/QlbxMain.h"

#include "app/MessageViewer.h"

#include "app/HtmlView.h"
#include "app/BackupHost.h"
#include "app/SenderPage.h"
#include "app/StaysOnTop.h"
#include "app/StoredListHost.h"
#include "store/DmLdb.h"
#include "store/StoredListModel.h"
#include "backup/ui/BackupPage.h"

#include <QAction>
#include <QEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QLabel>

// Switches the window between its normal view, backup mode and mass-mail mode, and holds the zoom,
// print, caret and stay-on-top helpers that depend on the mode. The check states of the actions
// DBBackup and MLSender are themselves the mode state, so a click changes the mode before its
// handler runs. Each handler leaves the other mode, sets its own, closes the stored list and then
// chooses the upper panel again. Closing the list also clears its bit in pmode and ends
// stay-on-top.
bool TFrmQlbx::backupModeOn() const { return command("DBBackup")->isChecked(); }
bool TFrmQlbx::massMailModeOn() const { return command("MLSender")->isChecked(); }

void TFrmQlbx::ClearModePanels()
{
    StatusPanel[0]->clear();
    StatusPanel[2]->clear();
}

void TFrmQlbx::SetBackupMode(bool on)
{
    // The tab's visibility tells whether the mode really changes; the action cannot, because a
    // click has already flipped it. The window size is handled before the page appears and after
    // it has gone, and a repeated call with the same value leaves it alone.
    const bool changes = on != PageControl1->isTabVisible(PageBackup);
    if (changes && on) KeepSizeAcrossBackupMode(true);
    command("DBBackup")->setChecked(on);
    PageControl1->setTabVisible(PageBackup, on);
    if (on) PageControl1->setCurrentIndex(PageBackup);
    if (on) FBackupHost->page().Start();
    UpdateTextViewVisibility();
    if (changes && !on) KeepSizeAcrossBackupMode(false);
}

void TFrmQlbx::SetMassMailMode(bool on)
{
    // In mass-mail mode the upper panel takes files for the attachment list
    // instead of messages.
    FDroppingEnabled = !on;
    command("MLSender")->setChecked(on);
    PageControl1->setTabVisible(PageMail, on);
    if (on) PageControl1->setCurrentIndex(PageMail);
    UpdateTextViewVisibility();
}

void TFrmQlbx::UpdateTextViewVisibility()
{
    // The order decides: backup mode wins over mass-mail mode, and the drop hint shows only when
    // neither is on and the text view is empty.
    if (backupModeOn()) Panel1->setCurrentWidget(FBackupHost->filesPanel());
    else if (massMailModeOn()) Panel1->setCurrentWidget(FSenderPage->addressPanel());
    else if (FViewer->textEmpty()) Panel1->setCurrentWidget(Label9);
    else Panel1->setCurrentWidget(FViewer->textPanel());
}

void TFrmQlbx::DBBackupExecute()
{
    ClearModePanels();
    // The action's check state has already flipped with the click.
    const bool on = command("DBBackup")->isChecked();
    // Leaving mass-mail mode also sets FDroppingEnabled back to true.
    if (massMailModeOn()) SetMassMailMode(false);
    SetBackupMode(on);
    CloseStoredList();
    // CloseStoredList may have called ClearMessageView after the panel was chosen, and the choice
    // depends on whether the text is empty, so it is made again.
    UpdateTextViewVisibility();
}

void TFrmQlbx::MLSenderExecute()
{
    ClearModePanels();
    const bool on = command("MLSender")->isChecked();
    // Backup mode has to go first, since UpdateTextViewVisibility would otherwise keep its files
    // panel in front of the address panel.
    if (backupModeOn()) SetBackupMode(false);
    SetMassMailMode(on);
    CloseStoredList();
    UpdateTextViewVisibility();
}

void TFrmQlbx::CloseStoredList()
{
    if (!listOpen()) return;
    ClearMessageView();
    Dm_Ldb->FDTbl1->close();
    Dm_Ldb->FDTbl1->clearFilter();
    FStoredList->closeListWindow();
    command("DBConnect")->setChecked(false);
    command("DBConnect")->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    for (const char* name : {"DispMsgDat", "DelMsgDat", "ExprtMsgFile", "SetListFontSize"}) setCommandEnabled(name, false);
    pmode &= ~kListOpenBit;
    setCommandEnabled("DBUpdate", false);
    UpdateStayOnTop(false);
}

void TFrmQlbx::ZoomBy(bool larger)
{
    const double factor = FViewer->stepZoom(larger);
    // With a fixed zoom the step changes the view only; otherwise the new factor is also kept as
    // ZOOM and the parameter editor is refilled to show it.
    if (!ZoomFixedFlg) {
        FSettings.Params.setValue("ZOOM", ZoomPercentText(factor));
        FillParameterEditor();
    }
}

void TFrmQlbx::StepListFontSize(bool larger)
{
    FSettings.DBLstFrmFontSize = ListFontSizeStep(FSettings.DBLstFrmFontSize, larger);
    FStoredList->setGridFontSize(FSettings.DBLstFrmFontSize);
}

void TFrmQlbx::PrintEditorTo(QPagedPaintDevice* printer)
{
    QTextDocument copy;
    // Printing works on a temporary plain-text document, so the editor's own document and cursor
    // stay untouched.
    copy.setDefaultFont(massMailModeOn() ? FSenderPage->bodyFont() : FViewer->textFont());
    copy.setPlainText(massMailModeOn() ? FSenderPage->bodyText() : FViewer->text());
    copy.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("印刷Title"));
    copy.print(printer);
}

void TFrmQlbx::EditorPrintExecute()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("印刷Title"));
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    PrintEditorTo(&printer);
}

void TFrmQlbx::ShowCaret()
{
    const bool mailMode = massMailModeOn();
    if (!EditorEnterOn) return;
    if (mailMode ? FSenderPage->bodyEmpty() : FViewer->textEmpty()) return;
    const QTextCursor cursor = mailMode ? FSenderPage->bodyCursor() : FViewer->textCursor();
    const int start = cursor.selectionStart();
    const QTextBlock block = cursor.document()->findBlock(start);
    StatusPanel[0]->setText(CaretText(block.blockNumber(), start - block.position()));
}

void TFrmQlbx::UpdateStayOnTop(bool active)
{
    // While the stored-message list shows, the main window stays above other
    // windows as long as it is the active one.
    const bool listShown = FStoredList->listWindowVisible();
    const bool onTop = active && listShown && !DBSetDialogOpen;
    // The window flag is touched only on a real change. FStayOnTop is stored before SetStaysOnTop,
    // so a nested call with the same outcome would return here.
    if (onTop == FStayOnTop) return;
    FStayOnTop = onTop;
    SetStaysOnTop(this, onTop);
}

void TFrmQlbx::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) UpdateStayOnTop(isActiveWindow());
    QMainWindow::changeEvent(event);
}

bool TFrmQlbx::event(QEvent* event)
{
    // A double-click on the caption shows the database file instead of
    // maximising the window; a maximised window is restored as usual.
    if (event->type() == QEvent::NonClientAreaMouseButtonDblClick && !isMaximized()) {
        // Without a database path the status text stays as it is, but the double-click is still
        // consumed.
        if (!FSettings.Ldb_Path1.isEmpty()) setStatusText(FSettings.Ldb_Path1);
        return true;
    }
    return QMainWindow::event(event);
}

bool TFrmQlbx::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Panel1 && HandlePanelDrop(event)) return true;
    // AutoView can be edited in this grid and decides whether the shortcuts apply, so they are set
    // anew when the focus leaves it. The event itself still goes on.
    if (watched == ValueListEditor1 && event->type() == QEvent::FocusOut) ApplyListShortcuts();
    return QMainWindow::eventFilter(watched, event);
}
