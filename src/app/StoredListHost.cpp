#include "app/StoredListHost.h"

#include "app/AreaHost.h"
#include "app/CommandAlias.h"
#include "app/ListPlacement.h"
#include "app/StaysOnTop.h"
#include "core/SettingsFields.h"
#include "core/ViewRules.h"
#include "store/StoredListModel.h"
#include "store/ui/DBListView.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>

TStoredListHost::TStoredListHost(QMainWindow& window, IAreaHost& host, QTabWidget* pages, TSettingsFields& settings,
                                 qint16& pmode, std::function<void(bool)> updateStayOnTop)
    : QObject(&window), FWindow(window), FHost(host), FPages(pages), FSettings(settings), FPmode(pmode),
      FUpdateStayOnTop(std::move(updateStayOnTop))
{
    FPopup = new QMenu(&window);
    FPopup->setObjectName("ListPopup");
    FPopup->addAction(Alias(host.command("DispMsgDat"), QStringLiteral("メッセージの表示 (&R)"), FPopup));
    FPopup->addAction(Alias(host.command("ExprtMsgFile"), QStringLiteral("メッセージファイルのエクスポート (&T)"), FPopup));
    FPopup->addAction(host.command("ExportMbox"));
    FPopup->addSeparator();
    FPopup->addAction(host.command("DelMsgDat"));
    FPopup->addSeparator();
    FPopup->addAction(host.command("SetListFontSize"));
    FPopup->addAction(host.command("SetListFontSizeL"));
}

TStoredListHost::~TStoredListHost() = default;

void TStoredListHost::applyShortcuts(bool autoView)
{
    // The main menu shows these commands without shortcuts; the pop-up's
    // entries carry them.
    const std::pair<const char*, const char*> keys[] = {
        {"ExprtMsgFile_Alias", "Ctrl+T"}, {"DispMsgDat_Alias", "Ctrl+R"}, {"DelMsgDat", "Ctrl+Del"}};
    for (const auto& [name, key] : keys) {
        QAction* entry = name == QByteArray("DelMsgDat") ? FHost.command(name) : FPopup->findChild<QAction*>(name);
        entry->setShortcut(autoView ? QKeySequence() : QKeySequence(QString::fromLatin1(key)));
        entry->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
}

void TStoredListHost::createListWindow(TStoredListModel* list, int& srtcnum)
{
    FModel = list;
    FList = new TDBListFrm(list, srtcnum, &FWindow);
    FList->hide();
    FList->applyColumns(FSettings.GridColumns);
    FList->setGridFontSize(FSettings.DBLstFrmFontSize);
    FList->DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid also takes the pop-up's actions, so that their shortcuts work there.
    FList->DBGrid1->addActions(FPopup->actions());
    connect(FList->DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { FPopup->exec(FList->DBGrid1->viewport()->mapToGlobal(p)); });
    connect(FList, &TDBListFrm::cellClicked, this, &TStoredListHost::cellClicked);
    connect(FList, &TDBListFrm::rowDoubleClicked, this, &TStoredListHost::rowDoubleClicked);
    connect(FList, &TDBListFrm::statusMessage, this, &TStoredListHost::statusMessage);
    connect(FList, &TDBListFrm::closeRequested, this, [this] { listCloseRequested(); });
    connect(FList, &TDBListFrm::floatRequested, this, [this] { floatListWindow(); });
    connect(FList, &TDBListFrm::floatingResized, this, [this](const QSize& size) {
        FSettings.LstWidth = size.width();
        FSettings.LstHeight = size.height();
    });
    connect(FList, &TDBListFrm::floatingActivationChanged, this, [this](bool active) { listActivationChanged(active); });
}

bool TStoredListHost::listWindowVisible() const
{
    if (!FList) return false;
    return FList->isFloating() ? FList->isVisible() : FPages->indexOf(FList) >= 0;
}

void TStoredListHost::setGridFontSize(int points)
{
    if (FList) FList->setGridFontSize(points);
}

void TStoredListHost::collectSettings()
{
    if (FList) FList->collectColumns(FSettings.GridColumns);
}

QList<int> TStoredListHost::selectedRows() const
{
    QList<int> rows;
    if (FList)
        for (const QModelIndex& i : FList->DBGrid1->selectionModel()->selectedRows()) rows << i.row();
    return rows;
}

void TStoredListHost::showListWindow()
{
    dockListWindow();
    FPages->setCurrentWidget(FList);
}

void TStoredListHost::closeListWindow()
{
    // Closing the list docks a floating window back first, so it is in
    // its page the next time the list opens; it is then hidden like a
    // docked one, since a list page left showing an empty grid after the
    // list has closed would only mislead.
    if (FList->isFloating() && (FPmode & kListFloatingBit)) dockListWindow();
    const int i = FPages->indexOf(FList);
    if (i >= 0) FPages->removeTab(i);
    FList->hide();
    FUpdateStayOnTop(FWindow.isActiveWindow());
}

// The close button of the floating window: back into its page while the
// list is open, else away.
void TStoredListHost::listCloseRequested()
{
    if (!FList->isFloating()) return;
    if (FPmode & kListFloatingBit) {
        dockListWindow();
        FPages->setCurrentWidget(FList);
    } else {
        FList->hide();
    }
    FUpdateStayOnTop(FWindow.isActiveWindow());
}

// The list page is taken out of the page control and floats.
void TStoredListHost::floatListWindow()
{
    if (FList->isFloating() || FPages->currentWidget() != FList) return;
    if (FModel->isOpen()) FPmode = static_cast<qint16>(FPmode | kListFloatingBit);
    else FPmode = static_cast<qint16>(FPmode & ~kListFloatingBit);
    FPages->removeTab(FPages->indexOf(FList));
    // A window of its own, owned by the main window so it goes with it.
    FList->setParent(&FWindow, Qt::Window);
    FList->setWindowTitle(QStringLiteral("DB List View"));
    ++FList->StartDocNum;
    // It opens at the size kept from the last time it floated; from
    // here on every resize is kept (floatingResized).
    FList->resize(qMax(100, FSettings.LstWidth), qMax(60, FSettings.LstHeight));
    place();
    FList->show();
    FList->raise();
    FList->activateWindow();
}

void TStoredListHost::listActivationChanged(bool active)
{
    // The floating list over everything while the user works in it; the
    // main window over everything again once the list lets go.
    SetStaysOnTop(FList, active);
    FUpdateStayOnTop(!active);
}

// Inside the screen, below the main window's menu and tool bars. The
// title bar is taken to be as high as the main window's own.
void TStoredListHost::place()
{
    const QScreen* screen = FWindow.screen();
    if (!screen) return;
    const QRect outer = FWindow.frameGeometry(), inner = FWindow.geometry();
    const QMargins decoration(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                              outer.bottom() - inner.bottom());
    const int barsBottom = FWindow.mapToGlobal(QPoint(0, FWindow.centralWidget() ? FWindow.centralWidget()->y() : 0)).y();
    const QRect frame = FloatingListFrame(screen->availableGeometry(), QPoint(outer.x(), barsBottom),
                                          FList->size().grownBy(decoration));
    // The window's own area, below its title bar: before the window is
    // up, a move would place this area where the frame was meant to go,
    // and the title bar would cover the tool bar.
    FList->setGeometry(frame.marginsRemoved(decoration));
}

// The list window as the last page of the page control.
void TStoredListHost::dockListWindow()
{
    FList->StartDocNum = 0;  // before the page sizes it: that size is not the floating one
    FPmode = static_cast<qint16>(FPmode & ~kListFloatingBit);
    if (FList->isFloating()) {
        FList->hide();
        SetStaysOnTop(FList, false);
        FList->setParent(FPages, Qt::Widget);
    }
    if (FPages->indexOf(FList) < 0) FPages->addTab(FList, QStringLiteral("DB List View"));
    FList->setWindowTitle(QStringLiteral("DB List View"));
    FList->show();
}
