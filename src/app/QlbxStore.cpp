// The main window's side of the mail store: the database module made at
// start-up, the list window as the last page, and the store commands' slots.
#include "archive/MboxExport.h"
#include "store/DmLdb.h"
#include "app/QlbxMain.h"

#include "app/MessageViewer.h"
#include "app/StoredListHost.h"
#include "store/SearchCommand.h"
#include "store/StoreCommands.h"
#include "store/StoredListModel.h"
#include "store/StoreUpgrade.h"
#include "app/BodyIndexProgress.h"

#include "core/Delay.h"
#include "core/IniFile.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QTabWidget>

// What the store's commands touch in the window.
class TStoreWindow : public QObject, public IStoreWindow {
public:
    // The window is the QObject parent and deletes this object, so the reference F outlives its
    // use by the store's commands.
    explicit TStoreWindow(TFrmQlbx& w) : QObject(&w), F(w) {}

    QString windowTitle() const override { return F.windowTitle(); }
    void setWindowTitle(const QString& t) override { F.setWindowTitle(t); }
    void publishWindowTitle() override { F.PublishWindowTitle(F.windowTitle()); }
    void setCommandEnabled(const QString& n, bool on) override
    {
        // A name without an action is ignored here, and commandEnabled answers false for it.
        if (F.command(n)) F.setCommandEnabled(n, on);
    }
    bool commandEnabled(const QString& n) const override { return F.command(n) && F.command(n)->isEnabled(); }
    void setCommandChecked(const QString& n, bool on) override
    {
        // The action is made checkable first, because a check state has no effect on a QAction
        // that is not. setChecked emits toggled but not triggered.
        if (QAction* a = F.command(n)) {
            a->setCheckable(true);
            a->setChecked(on);
        }
    }
    // p must be 0, 1 or 2, the indexes of StatusPanel.
    void setStatusPanel(int p, const QString& t) override { F.StatusPanel[p]->setText(t); }
    int pmode() const override { return F.pmode; }
    // pmode is 16 bits wide in the window, so v has to fit the range of qint16.
    void setPmode(int v) override { F.pmode = static_cast<qint16>(v); }
    void leaveOtherModes() override
    {
        if (F.backupModeOn()) F.SetBackupMode(false);
        if (F.massMailModeOn()) F.SetMassMailMode(false);
    }
    void clearMessageView() override { F.ClearMessageView(); }
    // Header field 0 is the message ID, the same index DBUpdateExecute reads it from.
    QString shownMessageId() const override { return F.viewer().headerField(0); }
    void readMailFile(const QString& path) override
    {
        // The path is stored in the message as well as passed to the read; DBUpdateExecute hands
        // awk_MessageFile on when the message is registered.
        F.FMessage.awk_MessageFile = path;
        F.ShowMessageFile(path);
    }
    void readOutlookItem(const QString& path) override { F.ShowOutlookItem(path); }
    QString mwkMessageFile() const override { return F.FMessage.mwk_MessageFile; }
    void showAlreadyShownPages() override
    {
        // The first visible page in this order comes to the front; when none of the three is
        // visible, the current page stays.
        for (int page : {TFrmQlbx::PageHtml, TFrmQlbx::PageAttach1, TFrmQlbx::PageInfo})
            if (F.PageControl1->isTabVisible(page)) {
                F.PageControl1->setCurrentIndex(page);
                return;
            }
    }
    void showListWindow() override { F.FStoredList->showListWindow(); }
    void closeListWindow() override { F.FStoredList->closeListWindow(); }

public:
    void applyListShortcuts() override { F.ApplyListShortcuts(); }
    void resetMsgReadCounter() override { F.FMessage.MsgReadCounter = 0; }

private:
    TFrmQlbx& F;
};

// The order matters: the database module takes a reference to the store window, and the list
// window takes the module's model. Signals and connection settings follow, and OpenStore comes
// last so that it runs with all of them in place. Commands that use the store need this method to
// have run.
void TFrmQlbx::CreateStore()
{
    FStoreWindow = new TStoreWindow(*this);
    Dm_Ldb = new TDm_Ldb(FSettings, *FStoreWindow, *FDialogs, this);
    FStoredList->createListWindow(Dm_Ldb->FDTbl1, srtcnum);

    // Automatic display on a click and on every change of the current row.
    auto autoView = [this] {
        // The parameters are read at each event, so a change to AutoView or WaitTime counts from
        // the next click or row change.
        if (FSettings.Params.value(QStringLiteral("AutoView")) != QLatin1String("1")) return;
        bool ok = false;
        const int seconds = FSettings.Params.value(QStringLiteral("WaitTime")).trimmed().toInt(&ok);
        // WaitTime must be a whole number of seconds: "2" waits 2000 ms and "-3" is raised to 0,
        // while an empty or non-numeric value shows the error and no message is displayed.
        if (!ok) {
            FDialogs->error(QStringLiteral("'%1' は有効な整数値ではありません").arg(FSettings.Params.value("WaitTime")));
            return;
        }
        Delay(static_cast<std::uint32_t>(qMax(0, seconds)) * 1000u);
        // Tested after the wait, so a list that was closed in the meantime displays nothing.
        if (!Dm_Ldb->FDTbl1->isOpen()) return;
        setCommandEnabled(QStringLiteral("DBUpdate"), false);
        DispMsgDatExecute();
    };
    connect(Dm_Ldb->FDTbl1, &TStoredListModel::currentRowChanged, this, [autoView](int row) {
        if (row >= 0) autoView();
    });
    connect(FStoredList, &TStoredListHost::cellClicked, this, autoView);
    connect(FStoredList, &TStoredListHost::rowDoubleClicked, this, [this] {
        if (!Dm_Ldb->FDTbl1->isOpen()) return;
        setCommandEnabled(QStringLiteral("DBUpdate"), false);
        DispMsgDatExecute();
    });
    // A search's figure grows to the final one as the grid reads the rest.
    connect(Dm_Ldb->FDTbl1, &QAbstractItemModel::rowsInserted, this, [this] {
        // The figure is refreshed only for a filtered list whose status text is still a search
        // result; any other status text is left standing.
        if (Dm_Ldb->FDTbl1->hasFilter() && statusText().startsWith(kSearchResultPrefix))
            setStatusText(SearchResultText(*Dm_Ldb->FDTbl1));
    });
    connect(FStoredList, &TStoredListHost::statusMessage, this, [this](const QString& text) { StatusPanel[2]->setText(text); });

    // These settings come from the ini file and have to reach the module before OpenStore below.
    const TIniFile ini(IniFilePath);
    Dm_Ldb->setDatabaseUser(DatabaseUserSetting(ini));
    Dm_Ldb->setDatabaseRole(DatabaseRoleSetting(ini));
    Dm_Ldb->setLockTimeout(LockTimeoutSetting(ini));
    Dm_Ldb->setConnectTimeout(ConnectTimeoutSetting(ini));
    // An older store is brought up to date on open; a long fill says how far it is.
    SetUpgradeProgressSink([this](const QString& text) {
        StatusPanel[2]->setText(text);
        // Lets the window repaint during a long upgrade while keeping mouse and keyboard input
        // back, so the user cannot start another command in the middle of it.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    // A store without a body index gets one once the command that opened
    // it is over.
    connect(Dm_Ldb, &TDm_Ldb::storeAttached, this, [this] {
        // A second storeAttached that arrives while the index is being built returns here instead
        // of starting a nested build.
        if (FBuildingBodyIndex) return;
        FBuildingBodyIndex = true;
        BuildBodyIndexWithProgress(this, *Dm_Ldb, [this](const QString& text) { StatusPanel[2]->setText(text); });
        FBuildingBodyIndex = false;
    }, Qt::QueuedConnection);
    // No DBPath in the settings file: a first start, whose store is made at once.
    Dm_Ldb->OpenStore(!FSettings.DBPathInFile);
}

void TFrmQlbx::DBUpdateExecute()
{
    TRegistrationInput in;
    // The array follows the viewer's header field indexes, so the order must not change: field 0
    // goes to MessageId, field 3 to SenderName and field 7 to MessageSubject.
    for (int i = 0; i < 8; ++i) {
        QString* fields[] = {&in.header.MessageId,     &in.header.MessageDate,   &in.header.AccountKey,
                             &in.header.SenderName,    &in.header.SenderAddress, &in.header.RecieveName,
                             &in.header.RecieveAddress, &in.header.MessageSubject};
        *fields[i] = FViewer->headerField(i);
    }
    in.MDatType = FMessage.MDatType;
    // The body is registered with CR LF line ends: "a\nb" becomes "a\r\nb", and an empty text
    // stays empty.
    in.bodyText = FViewer->text().split(QLatin1Char('\n')).join(QStringLiteral("\r\n"));
    in.awk_MessageFile = FMessage.awk_MessageFile;
    in.MessageFile = FMessage.MessageFile;
    // FIntakeRun is null outside a batch intake; during one, the registration joins its open
    // transaction. The result is kept in LastRegisterResult for the code that ran the command.
    LastRegisterResult =
        DBUpdateCommand(*Dm_Ldb, *FStoreWindow, *FDialogs, in, FSettings.ReconnectFlg, FIntakeRun.get()).result;
}

void TFrmQlbx::RefreshStoredList() { ReopenListCommand(*Dm_Ldb, *FStoreWindow, *FDialogs); }

void TFrmQlbx::DBConnectExecute() { DBConnectCommand(*Dm_Ldb, *FStoreWindow, *FDialogs); }

void TFrmQlbx::DispMsgDatExecute() { DispMsgDatCommand(*Dm_Ldb, *FStoreWindow, *FDialogs, MyAppDataPath); }

void TFrmQlbx::ExprtMsgFileExecute()
{
    ExprtMsgFileCommand(*Dm_Ldb, *FStoreWindow, *FDialogs, FSettings.Params, MyAppDataPath, FSettings.MLStore_Path);
}

void TFrmQlbx::ExportMboxExecute()
{
    // Dm_Ldb is null until CreateStore has run, and the command then does nothing.
    if (!Dm_Ldb) return;
    const QString status = ExportListToMboxCommand(*Dm_Ldb, *Dm_Ldb->FDTbl1, FStoredList->selectedRows(), *FDialogs, FSettings.MLStore_Path);
    // An empty result leaves the previous status text in place.
    if (!status.isEmpty()) setStatusText(status);
}

void TFrmQlbx::DelMsgDatExecute() { DelMsgDatCommand(*Dm_Ldb, *FStoreWindow, *FDialogs, QStringLiteral("yyyy/MM/dd")); }

// Valid only after CreateStore, since FStoreWindow is null before it.
IStoreWindow& TFrmQlbx::StoreWindow() { return *FStoreWindow; }
