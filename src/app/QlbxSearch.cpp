// The main window's side of the search dialog and the database settings
// dialog: the dialogs run modally, the store does the work.
#include "app/QlbxMain.h"

#include "app/WindowLook.h"
#include "app/SenderPage.h"
#include "app/StaysOnTop.h"

#include "app/MessageViewer.h"
#include "store/DmLdb.h"
#include "store/SearchCommand.h"
#include "store/StoreCommands.h"
#include "store/ui/DBSelect.h"
#include "store/ui/DBSet.h"

#include <QAction>

void TFrmQlbx::DBSelectExecute()
{
    IStoreWindow& w = StoreWindow();
    PrepareSearchCommand(*Dm_Ldb, w, *FDialogs);
    QAction* action = command(QStringLiteral("DBSelect"));
    action->setCheckable(true);
    action->setChecked(true);

    TSearchDialogSetup setup;
    setup.workingFolder = MyAppDataPath;
    setup.ansiCodePage = AnsiCodePage();
    setup.joinIndex = FSettings.DSelRGIdx;
    setup.today = QDate::currentDate();
    setup.values = SearchValuesFromParameters(FSettings.Params, setup.today);
    setup.onOk = [this, &w](const TSearchCriteria& c) { return ApplySearchCommand(*Dm_Ldb, w, *FDialogs, c); };
    SetStaysOnTop(this, false);
    {
        TDBSelectFrm dialog(setup, this);
        dialog.exec();
        WriteSearchValues(FSettings.Params, dialog.values());
        FSettings.DSelRGIdx = dialog.joinIndex();
    }
    FillParameterEditor();
    action->setChecked(false);
    if (listOpen()) w.showListWindow();
    UpdateStayOnTop(isActiveWindow());
}

void TFrmQlbx::DBFileSetExecute()
{
    if (Dm_Ldb->FDTbl1->isOpen()) DBConnectExecute();
    // The database history's last picked entry counts for the whole run.
    static int lastPicked = 0;
    TDBSetDialogSetup setup;
    setup.workingFolder = MyAppDataPath;
    setup.styleNum = FLook->themeNumber();
    setup.lastPicked = &lastPicked;
    TDBSetCommand command(*Dm_Ldb, StoreWindow(), *FDialogs, FSettings, {emb_Flg, &FSemafore, &Semafore_Flg});
    DBSetDialogOpen = true;
    UpdateStayOnTop(false);
    {
        TDBSetFrm dialog(setup, command, *FDialogs, this);
        dialog.exec();
    }
    DBSetDialogOpen = false;
    // A box shown over the dialog leaves no window active when both have
    // closed: the keyboard comes back to the window without a click.
    activateWindow();
    if (massMailModeOn()) FSenderPage->focusBody();
    else FViewer->focusText();
    try {
        Dm_Ldb->PublishWindowTitle();
    } catch (...) {
    }
    UpdateStayOnTop(isActiveWindow());
}
