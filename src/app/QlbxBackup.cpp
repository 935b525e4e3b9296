// The main window's side of backup mode: the page "DB File処理" with its
// file lists in the upper panel, the commands of its buttons, and the store
// it copies inside Firebird's backup lock.
#include "app/QlbxMain.h"

#include "backup/StoreBackupLock.h"
#include "backup/ui/BackupPage.h"
#include "store/DmLdb.h"

#include <QLabel>
#include <QLayout>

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
    BackupPage = new TBackupPage(FSettings, *FDialogs, wiring, BackupPageHost);
    BackupPageHost->layout()->addWidget(BackupPage);
    Panel15->layout()->addWidget(BackupPage->fileLists());
}

void TFrmQlbx::WireBackupToStore()
{
    if (!Dm_Ldb) return;
    FBackupLock = std::make_unique<TStoreBackupLock>(*Dm_Ldb);
    BackupPage->setLiveDatabase(FBackupLock.get());
}

void TFrmQlbx::FileSetAExecute() { BackupPage->FileSetA(); }
void TFrmQlbx::FileSetSExecute() { BackupPage->FileSetS(); }
void TFrmQlbx::ListOnOffExecute() { BackupPage->ListOnOff(); }
