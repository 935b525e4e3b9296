// The stored-message list window inside the main window, offscreen, over a
// real embedded store in a temporary working folder: the grid's columns at
// shutdown, floating and docking back, and title-click sorting.
#include "store/ui/DBListView.h"
#include "store/DmLdb.h"
#include "store/Registration.h"
#include "WindowTestSupport.h"

#include "app/StoredListHost.h"
#include "app/ListPlacement.h"
#include "store/StoredListModel.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

namespace {
// One working folder; windows can be opened on it one after another.
struct Folders : TTestWindow {
    Folders() : TTestWindow(false) {}
    QString ini() const { return settingsFile(); }
    std::unique_ptr<TFrmQlbx> open()
    {
        auto w = std::make_unique<TFrmQlbx>(TStartupArgument{}, folders, &dialogs);
        w->FormCreate();
        return w;
    }
    // Registers a small message straight into the window's store.
    void store(TFrmQlbx& w, const QString& id, const QString& date, const QString& sender, const QString& subject)
    {
        const QString path = dir.filePath(QString(id).remove('<').remove('>').remove('@') + ".eml");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("Subject: " + subject.toUtf8() + "\r\n\r\nbody\r\n");
        f.close();
        TRegistrationInput in;
        in.header.MessageId = id;
        in.header.MessageDate = date;
        in.header.SenderName = sender;
        in.header.MessageSubject = subject;
        in.awk_MessageFile = in.MessageFile = path;
        ASSERT_TRUE(RegisterMessage(*w.Dm_Ldb, in).ok()) << id.toStdString();
    }
};

// Activation reaches the widgets through the event loop. (QTest's own wait
// counts a floating window active as soon as its owner is.)
bool WaitActive(QWidget* window)
{
    window->activateWindow();
    for (int i = 0; i < 300 && QApplication::activeWindow() != window; ++i) QTest::qWait(10);
    return QApplication::activeWindow() == window;
}

// The grid's column entries of the settings file, in saved order.
struct SavedColumn {
    QString field;
    int width;
    bool visible;
};
QList<SavedColumn> SavedColumns(const QString& iniPath)
{
    const TIniFile ini(iniPath);
    QList<SavedColumn> out;
    for (int i = 0; i < 10; ++i)
        out.append({ini.readString("DBGrid", QStringLiteral("FieldName_%1").arg(i), {}),
                    ini.readInteger("DBGrid", QStringLiteral("Columns_%1").arg(i), -1),
                    ini.readBool("DBGrid", QStringLiteral("Visible_%1").arg(i), true)});
    return out;
}
} // namespace

TEST(ListWindow, ShutdownWritesTheGridColumnsBackAndTheNextStartRestoresThem)
{
    Folders f;
    {
        // Distinct widths, and MESSAGE_ID hidden in front.
        TIniFile seed;
        for (int i = 0; i < 10; ++i) {
            seed.writeString("DBGrid", QStringLiteral("FieldName_%1").arg(i), ListFieldNames().at(i));
            seed.writeString("DBGrid", QStringLiteral("TitelCaption_%1").arg(i), QStringLiteral("T%1").arg(i));
            seed.writeInteger("DBGrid", QStringLiteral("Columns_%1").arg(i), 100 + i);
            seed.writeBool("DBGrid", QStringLiteral("Visible_%1").arg(i), i != 0);
        }
        seed.save(f.ini());
    }
    {
        auto w = f.open();
        QTableView* grid = w->storedList().listWindow()->DBGrid1;
        grid->setColumnWidth(ColSenderName, 333);
        // The user drags the subject to the front; the hidden id moves along.
        grid->horizontalHeader()->moveSection(grid->horizontalHeader()->visualIndex(ColMessageSubject), 0);
        w->close();
    }
    const QList<SavedColumn> saved = SavedColumns(f.ini());
    ASSERT_EQ(saved.size(), 10);
    EXPECT_EQ(saved[0].field, "MESSAGE_SUBJECT");
    EXPECT_EQ(saved[0].width, 107);
    EXPECT_EQ(saved[1].field, "MESSAGE_ID");
    EXPECT_FALSE(saved[1].visible);
    EXPECT_EQ(saved[1].width, 100);  // a hidden column keeps its own width, not its new neighbour's
    EXPECT_EQ(saved[4].field, "SENDER_NAME");
    EXPECT_EQ(saved[4].width, 333);
    EXPECT_EQ(TIniFile(f.ini()).readString("DBGrid", "TitelCaption_4", {}), "T3");

    auto w = f.open();
    QTableView* grid = w->storedList().listWindow()->DBGrid1;
    EXPECT_EQ(grid->columnWidth(ColSenderName), 333);
    EXPECT_EQ(grid->horizontalHeader()->logicalIndex(0), ColMessageSubject);
    EXPECT_TRUE(grid->isColumnHidden(ColMessageId));
    EXPECT_EQ(grid->model()->headerData(ColSenderName, Qt::Horizontal).toString(), "T3");
}

TEST(ListWindow, FloatsFromItsPageAndItsCloseButtonDocksItBack)
{
    Folders f;
    auto w = f.open();
    f.store(*w, "<a@x>", "2024/01/02 03:04:05", "A", "one");
    w->show();
    w->DBConnectExecute();
    TDBListFrm* list = w->storedList().listWindow();
    ASSERT_TRUE(w->listOpen());
    ASSERT_EQ(w->PageControl1->currentWidget(), list);
    EXPECT_EQ(w->PageControl1->indexOf(list), w->PageControl1->count() - 1);
    EXPECT_EQ(list->StartDocNum, 0);
    EXPECT_TRUE(list->FloatButton->isVisible());

    w->FSettings.LstWidth = 500;
    w->FSettings.LstHeight = 300;
    QTest::mouseClick(list->FloatButton, Qt::LeftButton);
    EXPECT_TRUE(list->isFloating());
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(list->FloatButton->isVisible());
    EXPECT_TRUE(w->pmode & kListFloatingBit);
    EXPECT_LT(w->PageControl1->indexOf(list), 0);
    EXPECT_EQ(list->size(), QSize(500, 300));  // the size kept from the last float
    // Its window lies below the main window's menu and tool bars.
    EXPECT_GE(list->geometry().top(), w->mapToGlobal(QPoint(0, w->centralWidget()->y())).y());
    EXPECT_TRUE(w->screen()->availableGeometry().contains(list->frameGeometry()));
    EXPECT_EQ(list->StartDocNum, 1);
    EXPECT_EQ(list->windowTitle(), "DB List View");
    EXPECT_TRUE(w->storedList().listWindowVisible());

    list->resize(520, 310);
    QApplication::processEvents();
    EXPECT_EQ(w->FSettings.LstWidth, 520);
    EXPECT_EQ(w->FSettings.LstHeight, 310);

    list->close();  // the floating window's close button
    EXPECT_FALSE(list->isFloating());
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(w->PageControl1->indexOf(list), w->PageControl1->count() - 1);
    EXPECT_EQ(w->PageControl1->currentWidget(), list);
    EXPECT_EQ(w->PageControl1->tabText(w->PageControl1->count() - 1), "DB List View");
    EXPECT_FALSE(w->pmode & kListFloatingBit);
    EXPECT_EQ(list->StartDocNum, 0);
    EXPECT_TRUE(list->FloatButton->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(w->FSettings.LstWidth, 520);  // the page's size is not the floating one

    // It floats again at the size it had; the counter starts over from 0.
    QTest::mouseClick(list->FloatButton, Qt::LeftButton);
    EXPECT_EQ(list->size(), QSize(520, 310));
    EXPECT_EQ(list->StartDocNum, 1);
    w->close();
    EXPECT_EQ(TIniFile(f.ini()).readInteger("LWindow", "Width", 0), 520);
    EXPECT_EQ(TIniFile(f.ini()).readInteger("LWindow", "Height", 0), 310);
}

TEST(ListWindow, ClosingTheListPutsAFloatingWindowBackAndHidesIt)
{
    Folders f;
    auto w = f.open();
    f.store(*w, "<a@x>", "2024/01/02 03:04:05", "A", "one");
    w->show();
    w->DBConnectExecute();
    TDBListFrm* list = w->storedList().listWindow();
    QTest::mouseClick(list->FloatButton, Qt::LeftButton);
    ASSERT_TRUE(list->isFloating());

    w->DBConnectExecute();  // closes the list
    EXPECT_FALSE(w->listOpen());
    EXPECT_FALSE(list->isFloating());
    EXPECT_FALSE(list->isVisible());
    EXPECT_LT(w->PageControl1->indexOf(list), 0);
    EXPECT_FALSE(w->pmode & kListFloatingBit);
    EXPECT_EQ(list->StartDocNum, 0);
    EXPECT_FALSE(w->storedList().listWindowVisible());

    w->DBConnectExecute();  // and the next open finds it in its page
    EXPECT_EQ(w->PageControl1->currentWidget(), list);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->DBGrid1->model()->rowCount(), 1);
}

TEST(ListWindow, StayOnTopGoesWithTheActiveWindowWhileTheListShows)
{
    Folders f;
    auto w = f.open();
    f.store(*w, "<a@x>", "2024/01/02 03:04:05", "A", "one");
    w->show();
    ASSERT_TRUE(WaitActive(w.get()));
    EXPECT_FALSE(w->stayOnTop());  // no list, no rule

    w->DBConnectExecute();
    w->PageControl1->setCurrentIndex(TFrmQlbx::PageInfo);  // a docked list counts behind another page too
    EXPECT_TRUE(w->storedList().listWindowVisible());

    TDBListFrm* list = w->storedList().listWindow();
    w->PageControl1->setCurrentWidget(list);
    QTest::mouseClick(list->FloatButton, Qt::LeftButton);
    ASSERT_TRUE(WaitActive(list));
    EXPECT_TRUE(list->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(list->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w->stayOnTop());
    EXPECT_FALSE(w->windowHandle()->flags() & Qt::WindowStaysOnTopHint);

    ASSERT_TRUE(WaitActive(w.get()));
    EXPECT_FALSE(list->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->stayOnTop());
    EXPECT_TRUE(w->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(list->isVisible());  // switching the flag does not hide either window

    // The database settings dialog keeps the main window normal.
    w->DBSetDialogOpen = true;
    ASSERT_TRUE(WaitActive(list));
    ASSERT_TRUE(WaitActive(w.get()));
    EXPECT_FALSE(w->stayOnTop());
    w->DBSetDialogOpen = false;

    list->close();  // docked again: still shown, still the rule
    ASSERT_TRUE(WaitActive(w.get()));
    EXPECT_TRUE(w->stayOnTop());
    w->DBConnectExecute();  // the list closes: the main window goes back to normal
    EXPECT_FALSE(w->stayOnTop());
}

TEST(ListWindow, TitleClicksSortWithOneCounterForAllColumns)
{
    Folders f;
    auto w = f.open();
    f.store(*w, "<1@x>", "2024/01/01 00:00:00", "beta", "Cherry");
    f.store(*w, "<2@x>", "2024/01/02 00:00:00", "Alpha", "apple");
    f.store(*w, "<3@x>", "2024/01/03 00:00:00", "gamma", "Banana");
    w->resize(900, 600);
    w->show();
    w->DBConnectExecute();
    TDBListFrm* list = w->storedList().listWindow();
    QTableView* grid = list->DBGrid1;
    QHeaderView* header = grid->horizontalHeader();
    for (int c = 0; c < ListColumnCount; ++c) grid->setColumnWidth(c, 70);
    QApplication::processEvents();
    auto clickTitle = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    };
    auto column = [&](auto field) {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r) out << field(w->Dm_Ldb->FDTbl1->rowAt(r));
        return out;
    };
    auto senders = [&] { return column([](const TStoredRow& r) { return r.SenderName; }); };
    auto subjects = [&] { return column([](const TStoredRow& r) { return r.MessageSubject; }); };
    ASSERT_EQ(w->srtcnum, 0);

    // First click of the run: descending, letter case ignored.
    clickTitle(ColSenderName);
    EXPECT_EQ(w->srtcnum, 1);
    EXPECT_EQ(senders(), (QStringList{"gamma", "beta", "Alpha"}));
    EXPECT_TRUE(grid->selectionModel()->selectedRows().isEmpty());

    // Another column continues the same counter: ascending.
    clickTitle(ColMessageSubject);
    EXPECT_EQ(w->srtcnum, 2);
    EXPECT_EQ(subjects(), (QStringList{"apple", "Banana", "Cherry"}));

    // And the same column again flips back to descending.
    clickTitle(ColMessageSubject);
    EXPECT_EQ(w->srtcnum, 3);
    EXPECT_EQ(subjects(), (QStringList{"Cherry", "Banana", "apple"}));
}

// The floating list opens inside the screen's available area, below the
// main window's bars, shrunk when it does not fit.
TEST(ListWindow, FloatingFramePlacement)
{
    const QRect screen(0, 30, 1280, 770);  // a panel above: the area starts at y 30
    struct Case {
        QPoint belowBars;
        QSize frame;
        QRect expected;
    } cases[] = {
        {{100, 120}, {600, 400}, {100, 120, 600, 400}},     // fits where it is asked
        {{100, -50}, {600, 400}, {100, 30, 600, 400}},      // main window partly above the screen
        {{1000, 120}, {600, 400}, {680, 120, 600, 400}},    // pushed back from the right edge
        {{-40, 120}, {600, 400}, {0, 120, 600, 400}},       // and from the left
        {{100, 120}, {600, 900}, {100, 120, 600, 680}},     // too tall: shorter, still below the bars
        {{100, 760}, {600, 400}, {100, 680, 600, 120}},     // bars near the bottom: the least height stays on screen
        {{0, 120}, {1500, 400}, {0, 120, 1280, 400}},       // too wide: as wide as the screen
    };
    for (const Case& c : cases) {
        const QRect r = FloatingListFrame(screen, c.belowBars, c.frame);
        EXPECT_EQ(r, c.expected) << c.belowBars.x() << "," << c.belowBars.y();
        EXPECT_TRUE(screen.contains(r));
    }
}
