// The main window's side of the mail store: the database module made at
// start-up, the list window as the last page, and the store commands' slots.
#include "store/ui/DBListView.h"
#include "archive/MboxExport.h"
#include "store/DmLdb.h"
#include "app/ListPlacement.h"
#include "app/QlbxMain.h"

#include "app/MessageViewer.h"
#include "store/SearchCommand.h"
#include "store/StoreCommands.h"
#include "store/StoredListModel.h"
#include "store/StoreUpgrade.h"
#include "app/BodyIndexProgress.h"

#include "core/Delay.h"
#include "core/IniFile.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QCoreApplication>
#include <QMenu>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>

// What the store's commands touch in the window.
class TStoreWindow : public QObject, public IStoreWindow {
public:
    explicit TStoreWindow(TFrmQlbx& w) : QObject(&w), F(w) {}

    QString windowTitle() const override { return F.windowTitle(); }
    void setWindowTitle(const QString& t) override { F.setWindowTitle(t); }
    void publishWindowTitle() override { F.PublishWindowTitle(F.windowTitle()); }
    void setCommandEnabled(const QString& n, bool on) override
    {
        if (F.command(n)) F.setCommandEnabled(n, on);
    }
    bool commandEnabled(const QString& n) const override { return F.command(n) && F.command(n)->isEnabled(); }
    void setCommandChecked(const QString& n, bool on) override
    {
        if (QAction* a = F.command(n)) {
            a->setCheckable(true);
            a->setChecked(on);
        }
    }
    void setStatusPanel(int p, const QString& t) override { F.StatusPanel[p]->setText(t); }
    int pmode() const override { return F.pmode; }
    void setPmode(int v) override { F.pmode = static_cast<qint16>(v); }
    void leaveOtherModes() override
    {
        if (F.backupModeOn()) F.SetBackupMode(false);
        if (F.massMailModeOn()) F.SetMassMailMode(false);
    }
    void clearMessageView() override { F.ClearMessageView(); }
    QString shownMessageId() const override { return F.viewer().headerField(0); }
    void readMailFile(const QString& path) override
    {
        F.FMessage.awk_MessageFile = path;
        F.ShowMessageFile(path);
    }
    void readOutlookItem(const QString& path) override { F.ShowOutlookItem(path); }
    QString mwkMessageFile() const override { return F.FMessage.mwk_MessageFile; }
    void showAlreadyShownPages() override
    {
        for (int page : {TFrmQlbx::PageHtml, TFrmQlbx::PageAttach1, TFrmQlbx::PageInfo})
            if (F.PageControl1->isTabVisible(page)) {
                F.PageControl1->setCurrentIndex(page);
                return;
            }
    }
    void showListWindow() override
    {
        dockListWindow();
        F.PageControl1->setCurrentWidget(F.DBListFrm);
    }
    void closeListWindow() override
    {
        // Closing the list docks a floating window back first, so it is in
        // its page the next time the list opens; it is then hidden like a
        // docked one, since a list page left showing an empty grid after the
        // list has closed would only mislead.
        TDBListFrm* list = F.DBListFrm;
        if (list->isFloating() && (F.pmode & kListFloatingBit)) dockListWindow();
        const int i = F.PageControl1->indexOf(list);
        if (i >= 0) F.PageControl1->removeTab(i);
        list->hide();
        F.UpdateStayOnTop(F.isActiveWindow());
    }
    // The close button of the floating window: back into its page while the
    // list is open, else away.
    void listCloseRequested()
    {
        TDBListFrm* list = F.DBListFrm;
        if (!list->isFloating()) return;
        if (F.pmode & kListFloatingBit) {
            dockListWindow();
            F.PageControl1->setCurrentWidget(list);
        } else {
            list->hide();
        }
        F.UpdateStayOnTop(F.isActiveWindow());
    }
    // The list page is taken out of the page control and floats.
    void floatListWindow()
    {
        TDBListFrm* list = F.DBListFrm;
        if (list->isFloating() || F.PageControl1->currentWidget() != list) return;
        if (F.Dm_Ldb->FDTbl1->isOpen()) F.pmode = static_cast<qint16>(F.pmode | kListFloatingBit);
        else F.pmode = static_cast<qint16>(F.pmode & ~kListFloatingBit);
        F.PageControl1->removeTab(F.PageControl1->indexOf(list));
        // A window of its own, owned by the main window so it goes with it.
        list->setParent(&F, Qt::Window);
        list->setWindowTitle(QStringLiteral("DB List View"));
        ++list->StartDocNum;
        // It opens at the size kept from the last time it floated; from
        // here on every resize is kept (floatingResized).
        list->resize(qMax(100, F.FSettings.LstWidth), qMax(60, F.FSettings.LstHeight));
        place(list);
        list->show();
        list->raise();
        list->activateWindow();
    }
    void listActivationChanged(bool active)
    {
        // The floating list over everything while the user works in it; the
        // main window over everything again once the list lets go.
        SetStaysOnTop(F.DBListFrm, active);
        F.UpdateStayOnTop(!active);
    }

private:
    // Inside the screen, below the main window's menu and tool bars. The
    // title bar is taken to be as high as the main window's own.
    void place(TDBListFrm* list)
    {
        const QScreen* screen = F.screen();
        if (!screen) return;
        const QRect outer = F.frameGeometry(), inner = F.geometry();
        const QMargins decoration(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                                  outer.bottom() - inner.bottom());
        const int barsBottom = F.mapToGlobal(QPoint(0, F.centralWidget() ? F.centralWidget()->y() : 0)).y();
        const QRect frame = FloatingListFrame(screen->availableGeometry(), QPoint(outer.x(), barsBottom),
                                              list->size().grownBy(decoration));
        // The window's own area, below its title bar: before the window is
        // up, a move would place this area where the frame was meant to go,
        // and the title bar would cover the tool bar.
        list->setGeometry(frame.marginsRemoved(decoration));
    }

    // The list window as the last page of the page control.
    void dockListWindow()
    {
        TDBListFrm* list = F.DBListFrm;
        list->StartDocNum = 0;  // before the page sizes it: that size is not the floating one
        F.pmode = static_cast<qint16>(F.pmode & ~kListFloatingBit);
        if (list->isFloating()) {
            list->hide();
            SetStaysOnTop(list, false);
            list->setParent(F.PageControl1, Qt::Widget);
        }
        if (F.PageControl1->indexOf(list) < 0) F.PageControl1->addTab(list, QStringLiteral("DB List View"));
        list->setWindowTitle(QStringLiteral("DB List View"));
        list->show();
    }

public:
    void applyListShortcuts() override { F.ApplyListShortcuts(); }
    void resetMsgReadCounter() override { F.FMessage.MsgReadCounter = 0; }

private:
    TFrmQlbx& F;
};

void TFrmQlbx::CreateStore()
{
    FStoreWindow = new TStoreWindow(*this);
    Dm_Ldb = new TDm_Ldb(FSettings, *FStoreWindow, *FDialogs, this);
    DBListFrm = new TDBListFrm(Dm_Ldb->FDTbl1, srtcnum, this);
    DBListFrm->hide();
    DBListFrm->applyColumns(FSettings.GridColumns);
    DBListFrm->setGridFontSize(FSettings.DBLstFrmFontSize);
    DBListFrm->DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    if (ListPopup) {
        DBListFrm->DBGrid1->addActions(ListPopup->actions());
        connect(DBListFrm->DBGrid1, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& p) { ListPopup->exec(DBListFrm->DBGrid1->viewport()->mapToGlobal(p)); });
    }
    OnCloseStoreTable = [this] {
        Dm_Ldb->FDTbl1->close();
        Dm_Ldb->FDTbl1->clearFilter();
        FStoreWindow->closeListWindow();
    };
    OnListFontSize = [this](int size) { DBListFrm->setGridFontSize(size); };
    // Docked, the list counts as shown while it has its page, in front or not.
    ListWindowVisible = [this] {
        return DBListFrm->isFloating() ? DBListFrm->isVisible() : PageControl1->indexOf(DBListFrm) >= 0;
    };
    OnCollectStoreSettings = [this] { DBListFrm->collectColumns(FSettings.GridColumns); };

    // Automatic display on a click and on every change of the current row.
    auto autoView = [this] {
        if (FSettings.Params.value(QStringLiteral("AutoView")) != QLatin1String("1")) return;
        bool ok = false;
        const int seconds = FSettings.Params.value(QStringLiteral("WaitTime")).trimmed().toInt(&ok);
        if (!ok) {
            FDialogs->error(QStringLiteral("'%1' は有効な整数値ではありません").arg(FSettings.Params.value("WaitTime")));
            return;
        }
        Delay(static_cast<std::uint32_t>(qMax(0, seconds)) * 1000u);
        if (!Dm_Ldb->FDTbl1->isOpen()) return;
        setCommandEnabled(QStringLiteral("DBUpdate"), false);
        DispMsgDatExecute();
    };
    connect(Dm_Ldb->FDTbl1, &TStoredListModel::currentRowChanged, this, [autoView](int row) {
        if (row >= 0) autoView();
    });
    connect(DBListFrm, &TDBListFrm::cellClicked, this, autoView);
    connect(DBListFrm, &TDBListFrm::rowDoubleClicked, this, [this] {
        if (!Dm_Ldb->FDTbl1->isOpen()) return;
        setCommandEnabled(QStringLiteral("DBUpdate"), false);
        DispMsgDatExecute();
    });
    // A search's figure grows to the final one as the grid reads the rest.
    connect(Dm_Ldb->FDTbl1, &QAbstractItemModel::rowsInserted, this, [this] {
        if (Dm_Ldb->FDTbl1->hasFilter() && statusText().startsWith(kSearchResultPrefix))
            setStatusText(SearchResultText(*Dm_Ldb->FDTbl1));
    });
    connect(DBListFrm, &TDBListFrm::statusMessage, this, [this](const QString& text) { StatusPanel[2]->setText(text); });
    connect(DBListFrm, &TDBListFrm::closeRequested, this, [this] { FStoreWindow->listCloseRequested(); });
    connect(DBListFrm, &TDBListFrm::floatRequested, this, [this] { FStoreWindow->floatListWindow(); });
    connect(DBListFrm, &TDBListFrm::floatingResized, this, [this](const QSize& size) {
        FSettings.LstWidth = size.width();
        FSettings.LstHeight = size.height();
    });
    connect(DBListFrm, &TDBListFrm::floatingActivationChanged, this,
            [this](bool active) { FStoreWindow->listActivationChanged(active); });

    const TIniFile ini(IniFilePath);
    Dm_Ldb->setDatabaseUser(DatabaseUserSetting(ini));
    Dm_Ldb->setDatabaseRole(DatabaseRoleSetting(ini));
    Dm_Ldb->setLockTimeout(LockTimeoutSetting(ini));
    Dm_Ldb->setConnectTimeout(ConnectTimeoutSetting(ini));
    // An older store is brought up to date on open; a long fill says how far it is.
    SetUpgradeProgressSink([this](const QString& text) {
        StatusPanel[2]->setText(text);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    // A store without a body index gets one once the command that opened
    // it is over.
    connect(Dm_Ldb, &TDm_Ldb::storeAttached, this, [this] {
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
    for (int i = 0; i < 8; ++i) {
        QString* fields[] = {&in.header.MessageId,     &in.header.MessageDate,   &in.header.AccountKey,
                             &in.header.SenderName,    &in.header.SenderAddress, &in.header.RecieveName,
                             &in.header.RecieveAddress, &in.header.MessageSubject};
        *fields[i] = FViewer->headerField(i);
    }
    in.MDatType = FMessage.MDatType;
    in.bodyText = FViewer->text().split(QLatin1Char('\n')).join(QStringLiteral("\r\n"));
    in.awk_MessageFile = FMessage.awk_MessageFile;
    in.MessageFile = FMessage.MessageFile;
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
    if (!Dm_Ldb) return;
    QList<int> rows;
    if (DBListFrm)
        for (const QModelIndex& i : DBListFrm->DBGrid1->selectionModel()->selectedRows()) rows << i.row();
    const QString status = ExportListToMboxCommand(*Dm_Ldb, *Dm_Ldb->FDTbl1, rows, *FDialogs, FSettings.MLStore_Path);
    if (!status.isEmpty()) setStatusText(status);
}

void TFrmQlbx::DelMsgDatExecute() { DelMsgDatCommand(*Dm_Ldb, *FStoreWindow, *FDialogs, QStringLiteral("yyyy/MM/dd")); }

IStoreWindow& TFrmQlbx::StoreWindow() { return *FStoreWindow; }
