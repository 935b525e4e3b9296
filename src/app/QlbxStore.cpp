// The main window's side of the mail store: the database module made at
// start-up, the list window as the last page, and the store commands' slots.
#include "DBListView.h"
#include "DmLdb.h"
#include "QlbxMain.h"
#include "StoreCommands.h"
#include "StoredListModel.h"

#include "Delay.h"

#include <QAction>
#include <QMenu>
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
    QString shownMessageId() const override { return F.Edit[0]->text(); }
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
        TDBListFrm* list = F.DBListFrm;
        if (F.PageControl1->indexOf(list) < 0) F.PageControl1->addTab(list, QStringLiteral("DB List View"));
        list->setWindowTitle(QStringLiteral("DB List View"));
        list->show();
        F.PageControl1->setCurrentIndex(F.PageControl1->count() - 1);
    }
    void closeListWindow() override
    {
        const int i = F.PageControl1->indexOf(F.DBListFrm);
        if (i >= 0) F.PageControl1->removeTab(i);
        F.DBListFrm->hide();
    }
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
    ListWindowVisible = [this] { return DBListFrm->isVisible(); };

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
    connect(DBListFrm, &TDBListFrm::closeRequested, this, [this] { FStoreWindow->closeListWindow(); });

    Dm_Ldb->setDatabaseUser(QStringLiteral("SYSDBA"));
    Dm_Ldb->OpenStore();
}

void TFrmQlbx::DBUpdateExecute()
{
    TRegistrationInput in;
    for (int i = 0; i < 8; ++i) {
        QString* fields[] = {&in.header.MessageId,     &in.header.MessageDate,   &in.header.AccountKey,
                             &in.header.SenderName,    &in.header.SenderAddress, &in.header.RecieveName,
                             &in.header.RecieveAddress, &in.header.MessageSubject};
        *fields[i] = Edit[i]->text();
    }
    in.MDatType = FMessage.MDatType;
    in.bodyText = EditorText().split(QLatin1Char('\n')).join(QStringLiteral("\r\n"));
    in.awk_MessageFile = FMessage.awk_MessageFile;
    in.MessageFile = FMessage.MessageFile;
    const ::TRegisterOutcome r = DBUpdateCommand(*Dm_Ldb, *FStoreWindow, *FDialogs, in, FSettings.ReconnectFlg);
    LastRegisterOutcome = r.result == TRegisterResult::Inserted  ? TFrmQlbx::TRegisterOutcome::Inserted
                          : r.result == TRegisterResult::Updated ? TFrmQlbx::TRegisterOutcome::Updated
                                                                 : TFrmQlbx::TRegisterOutcome::Refused;
}

void TFrmQlbx::DBConnectExecute() { DBConnectCommand(*Dm_Ldb, *FStoreWindow, *FDialogs); }

void TFrmQlbx::DispMsgDatExecute() { DispMsgDatCommand(*Dm_Ldb, *FStoreWindow, *FDialogs, MyAppDataPath); }

void TFrmQlbx::ExprtMsgFileExecute()
{
    ExprtMsgFileCommand(*Dm_Ldb, *FStoreWindow, *FDialogs, FSettings.Params, MyAppDataPath, FSettings.MLStore_Path);
}

void TFrmQlbx::DelMsgDatExecute() { DelMsgDatCommand(*Dm_Ldb, *FStoreWindow, *FDialogs, QStringLiteral("yyyy/MM/dd")); }
