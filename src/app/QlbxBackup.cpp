// The main window's side of backup mode: the page "DB File処理" with its
// file lists in the upper panel, the commands of its buttons, and the store
// it copies inside Firebird's backup lock.
#include "app/QlbxMain.h"

#include "app/BackupHost.h"

#include "backup/StoreBackupLock.h"
#include "backup/ui/BackupPage.h"
#include "core/IniFile.h"
#include "core/SettingsFields.h"
#include "store/DmLdb.h"
#include "store/StoreLogin.h"

#include <QLabel>
#include <QLayout>
#include <QScreen>

void TFrmQlbx::BuildBackupPage()
{
    TBackupWiring wiring;
    wiring.FileSetA = command("FileSetA");
    wiring.FileSetS = command("FileSetS");
    wiring.ListOnOff = command("ListOnOff");
    wiring.setStatus = [this](int panel, const QString& text) { StatusPanel[panel]->setText(text); };
    wiring.checkConnection = [this](const QString& host, const QString& path) {
        if (Dm_Ldb) Dm_Ldb->CheckConnection(host, path);
    };
    FBackupHost->place(new TBackupPage(FSettings, *FDialogs, wiring, FBackupHost->pageHost()));
}

void TFrmQlbx::WireBackupToStore()
{
    if (!Dm_Ldb) return;
    // The lock's attachment logs in as the store's own does.
    const TIniFile ini(IniFilePath);
    FBackupHost->setLiveDatabase(std::make_unique<TStoreBackupLock>(*Dm_Ldb, DatabaseUserSetting(ini), DatabaseRoleSetting(ini)));
}

void TFrmQlbx::KeepSizeAcrossBackupMode(bool entering)
{
    if (entering) {
        FSizeBeforeBackup = isMaximized() || isFullScreen() ? QSize() : size();
        return;
    }
    if (!FSizeBeforeBackup.isValid() || isMaximized() || isFullScreen() || size() == FSizeBeforeBackup) return;
    // The least size the window needs without the mode, before asking.
    if (layout()) layout()->activate();
    QRect bounds(geometry().topLeft(), FSizeBeforeBackup);
    // Never more than the screen has room for.
    if (const QScreen* s = screen()) bounds = ClampToDesktop(bounds, s->availableGeometry());
    setGeometry(bounds);
}

void TFrmQlbx::FileSetAExecute() { FBackupHost->page().FileSetA(); }
void TFrmQlbx::FileSetSExecute() { FBackupHost->page().FileSetS(); }
void TFrmQlbx::ListOnOffExecute() { FBackupHost->page().ListOnOff(); }
