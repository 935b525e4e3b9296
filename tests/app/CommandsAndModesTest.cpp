// The main window's commands, work modes and view state, offscreen.
#include "WindowTestSupport.h"

#include "app/StoredListHost.h"
#include "store/DmLdb.h"
#include "store/StoredListModel.h"
#include "store/ui/DBListView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {
// Gives the tests a fresh window and two ways to read it: whether a command is enabled, and what a
// menu holds. The tests put the window into a known state, trigger commands by name, and then
// compare command states, visible tabs, panels and settings. Triggers in one test build on each
// other, because the modes and page toggles switch back and forth on the same command, so the
// order of the steps matters. Nothing is carried from test to test, since the windows are local to
// them.
struct Window : TTestWindow {
    bool enabled(const char* name) const { return w->command(name)->isEnabled(); }
    // The menu is given by its position in the menu bar, counted from 0, and must exist. A
    // separator becomes "-", a command its object name, and an action without an object name its
    // text, so an unnamed entry still shows up in a comparison instead of being dropped.
    QStringList menuEntries(int menu) const
    {
        QStringList out;
        for (QAction* a : w->menuBar()->actions()[menu]->menu()->actions())
            out << (a->isSeparator() ? QString("-") : a->objectName().isEmpty() ? a->text() : a->objectName());
        return out;
    }
};
} // namespace

TEST(Commands, EveryCommandHasItsHandlerAndItsStateAtStart)
{
    Window win;
    // indexOfSlot gives -1 for an unknown signature, so a command needs a slot with exactly its
    // name, "Execute" and no parameters: for "DBBackup" that is "DBBackupExecute()".
    for (const QString& name : win.w->commandNames())
        EXPECT_GE(win.w->metaObject()->indexOfSlot((name + "Execute()").toLatin1()), 0) << name.toStdString();
    // Just the names in these two lists are checked. A new command has its start state pinned once
    // it is added to one of them.
    for (const char* on : {"MessageOpen", "FileExit1", "DBSelect", "DBBackup", "MLSender", "DBFileSet", "DispTAB1",
                           "DispTAB3", "Theme0", "Hcontents", "About", "EditorPrint", "InsertC1", "EditPaste1"})
        EXPECT_TRUE(win.enabled(on)) << on;
    // DBConnect follows the store's connection, made at start-up.
    for (const char* off : {"MessageSave", "FontBarShow", "ButtonBarShow", "DBUpdate", "DispMsgDat",
                            "ExprtMsgFile", "DelMsgDat", "Zoom_DecMgn", "Zoom_IncMgn", "SetListFontSize", "SavetoDisk",
                            "OpenWith", "DecryptGpg", "SaveToDiskDGpg"})
        EXPECT_FALSE(win.enabled(off)) << off;
    EXPECT_TRUE(win.w->command("Theme0")->isChecked());
}

TEST(Commands, MenusInTheirOrder)
{
    Window win;
    // The comparison covers order and separators as well as names, so moving an entry fails here
    // too. The menu at position 2 is not compared.
    EXPECT_EQ(win.menuEntries(0), (QStringList{"MessageOpen", "ArchiveOpen", "MessageSave", "-", "FontBarShow",
                                                "ButtonBarShow", "-", "FileExit1"}));
    EXPECT_EQ(win.menuEntries(1), (QStringList{"DBUpdate", "DBConnect", "-", "DBSelect", "-", "DispMsgDat",
                                                "ExprtMsgFile", "-", "DBBackup", "-", "MLSender"}));
    EXPECT_EQ(win.menuEntries(3), (QStringList{"Hcontents", "Hkeyword", "-", "About"}));
    EXPECT_EQ(win.w->command("MessageOpen")->text(), "メールを開く (&O)");
    // The icon text is checked separately from the menu text: unless it is set, Qt derives it from
    // text(), so a lost short text would otherwise go unnoticed.
    EXPECT_EQ(win.w->command("Zoom_DecMgn")->iconText(), "縮小表示");
}

TEST(Commands, ClearingTheMessageEmptiesTheViewAndDisablesItsCommands)
{
    Window win;
    TFrmQlbx& w = *win.w;
    w.ShowMessageFile(QUILLBOX_CORPUS_DIR "/eml/shirasagi_shirasagi/sys/mail_log/ISO-2022-JP.eml");
    // These states are switched on by hand. Both commands are off at start, so without this the
    // checks after the clear would pass even if it did nothing.
    w.setCommandEnabled("MessageSave", true);
    w.setCommandEnabled("Zoom_IncMgn", true);
    w.PageControl1->setTabVisible(TFrmQlbx::PageAttach1, true);
    w.FMessage.TnefFlg = true;
    // Proves that the message really filled the view; otherwise the empty boxes below would say
    // nothing about the clear.
    ASSERT_FALSE(w.viewer().headerBox(7)->text().isEmpty());
    w.ClearMessageView();
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(w.viewer().headerBox(i)->text().isEmpty());
    EXPECT_TRUE(w.viewer().textView()->toPlainText().isEmpty());
    for (int page : {TFrmQlbx::PageHtml, TFrmQlbx::PageAttach1, TFrmQlbx::PageAttach2})
        EXPECT_FALSE(w.PageControl1->isTabVisible(page)) << page;
    EXPECT_FALSE(win.enabled("Zoom_IncMgn"));
    EXPECT_FALSE(win.enabled("Zoom_DecMgn"));
    EXPECT_FALSE(win.enabled("MessageSave"));
    EXPECT_FALSE(w.FMessage.TnefFlg);
    EXPECT_TRUE(win.enabled("DBUpdate"));  // the clear leaves it to the commands
    EXPECT_EQ(w.Panel1->currentWidget(), w.Label9);  // the drop hint shows again
}

TEST(Modes, BackupModeClosesTheListAndShowsItsPanel)
{
    Window win;
    TFrmQlbx& w = *win.w;
    w.DBConnectExecute();
    // The list has to be open and its window visible before the mode changes, or the closed state
    // expected below might just be the state it began in.
    ASSERT_TRUE(w.listOpen());
    ASSERT_TRUE(w.storedList().listWindowVisible());
    for (const char* n : {"DispMsgDat", "DelMsgDat", "ExprtMsgFile", "SetListFontSize", "DBUpdate"})
        w.setCommandEnabled(n, true);

    // The same command enters the mode and leaves it: this first trigger switches it on, the
    // second one further down switches it off.
    w.command("DBBackup")->trigger();
    EXPECT_TRUE(w.backupModeOn());
    EXPECT_FALSE(w.Dm_Ldb->FDTbl1->isOpen());
    EXPECT_FALSE(w.storedList().listWindowVisible());
    EXPECT_FALSE(w.listOpen());
    EXPECT_FALSE(w.command("DBConnect")->isChecked());
    // SetListFontSizeL was not switched on above, yet it has to be off together with
    // SetListFontSize.
    for (const char* n : {"DispMsgDat", "DelMsgDat", "ExprtMsgFile", "SetListFontSize", "SetListFontSizeL", "DBUpdate"})
        EXPECT_FALSE(win.enabled(n)) << n;
    // Panel1 shows one widget at a time, so the backup files panel being current also means that
    // the drop hint is out of sight.
    EXPECT_EQ(w.Panel1->currentWidget(), w.backupHost().filesPanel());
    EXPECT_TRUE(w.PageControl1->isTabVisible(TFrmQlbx::PageBackup));
    // A tab can be visible without being selected, so both are checked.
    EXPECT_EQ(w.PageControl1->currentIndex(), TFrmQlbx::PageBackup);

    w.viewer().headerBox(0)->setText("kept");
    w.command("DBBackup")->trigger();  // and off again: the viewer is back
    EXPECT_FALSE(w.backupModeOn());
    EXPECT_FALSE(w.PageControl1->isTabVisible(TFrmQlbx::PageBackup));
    EXPECT_NE(w.Panel1->currentWidget(), w.backupHost().filesPanel());
    EXPECT_EQ(w.viewer().headerBox(0)->text(), "kept");  // a closed list is not closed again (nor the view cleared)
}

TEST(Modes, MassMailAndBackupExcludeEachOther)
{
    Window win;
    TFrmQlbx& w = *win.w;
    // Leftover texts, so that entering the mode has something to remove.
    w.StatusPanel[0]->setText("Line:   1 Col:   1");
    w.setStatusText("old");
    w.command("MLSender")->trigger();
    EXPECT_TRUE(w.massMailModeOn());
    EXPECT_FALSE(w.messageDropsAccepted());
    EXPECT_EQ(w.Panel1->currentWidget(), w.senderPage().addressPanel());
    EXPECT_EQ(w.PageControl1->currentIndex(), TFrmQlbx::PageMail);
    EXPECT_TRUE(w.StatusPanel[0]->text().isEmpty());
    // The old text is gone; where no credential store answers (no D-Bus
    // session), direct sending, shown on a first start, says so instead.
    EXPECT_TRUE(w.statusText().isEmpty() || w.statusText().startsWith(QStringLiteral("資格情報ストアに接続できません")))
        << w.statusText().toStdString();

    // One trigger has to do two things here: leave mass mail mode, with its check mark and its
    // page, and enter backup mode. MLSender itself is not triggered again.
    w.command("DBBackup")->trigger();
    EXPECT_FALSE(w.massMailModeOn());
    EXPECT_FALSE(w.command("MLSender")->isChecked());
    EXPECT_FALSE(w.PageControl1->isTabVisible(TFrmQlbx::PageMail));
    EXPECT_TRUE(w.backupModeOn());
    w.command("DBBackup")->trigger();
    // With both modes off, the window takes dropped messages again and falls back to the drop
    // hint, as no message was shown in this test.
    EXPECT_TRUE(w.messageDropsAccepted());
    EXPECT_EQ(w.Panel1->currentWidget(), w.Label9);
}

TEST(ViewState, ZoomStepsAndWhetherZoomIsWrittenBack)
{
    // One zoom step from the plain size. The view zooms in either case, but with fixed set the
    // ZOOM parameter does not receive the new percentage. Otherwise one step up from 1.0 gives
    // 1.1, stored as "110", and one step down gives 0.9, stored as "90".
    struct Case {
        bool fixed;
        const char* command;
        double factor;
        const char* zoom;  // parameter afterwards
    } cases[] = {
        {true, "Zoom_IncMgn", 1.1, "Dummy Data"},
        {false, "Zoom_IncMgn", 1.1, "110"},
        {false, "Zoom_DecMgn", 0.9, "90"},
    };
    for (const Case& c : cases) {
        // A new window for each case, so that a zoom or parameter left by one case cannot reach
        // the next.
        Window win;
        TFrmQlbx& w = *win.w;
        w.viewer().htmlView()->setZoomFactor(1.0);
        w.ZoomFixedFlg = c.fixed;
        w.setCommandEnabled(c.command, true);
        w.command(c.command)->trigger();
        EXPECT_DOUBLE_EQ(w.viewer().htmlView()->zoomFactor(), c.factor) << c.command;
        EXPECT_EQ(w.FSettings.Params.value("ZOOM"), c.zoom) << c.command << c.fixed;
        EXPECT_EQ(w.PageControl1->currentIndex(), TFrmQlbx::PageHtml);
    }
    // The step multiplies the present factor instead of adding to it: 0.7 times 1.1 is 0.77, so
    // "77", where adding 0.1 would give "80". Likewise 1.5 times 0.9 is 1.35, so "135" and not
    // "140".
    EXPECT_EQ(ZoomPercentText(ZoomStep(0.7, true)), "77");
    EXPECT_EQ(ZoomPercentText(ZoomStep(1.5, false)), "135");
}

TEST(ViewState, ListFontSizeSteps)
{
    // Going down, the results fit nine tenths of the size cut to whole points: 12 gives 10.8 and
    // so 10, 11 gives 9.9 and so 9. Going up, a small size still grows by a whole point, as 1
    // becomes 2.
    struct Case {
        int size;
        bool larger;
        int result;
    } cases[] = {{8, false, 7}, {12, false, 10}, {11, false, 9}, {10, false, 9},
                 {10, true, 11}, {9, true, 10}, {20, true, 22}, {1, true, 2}};
    for (const Case& c : cases) EXPECT_EQ(ListFontSizeStep(c.size, c.larger), c.result) << c.size << c.larger;

    Window win;
    // Reads the font from the grid itself, so the test sees the size in use and not just the
    // stored setting.
    auto given = [&] { return win.w->storedList().listWindow()->DBGrid1->font().pointSize(); };
    // Only SetListFontSize is enabled by name, but the larger step below must work too; a disabled
    // action would ignore its trigger.
    win.w->setCommandEnabled("SetListFontSize", true);
    win.w->FSettings.DBLstFrmFontSize = 12;
    // Down and up do not cancel out: 12 goes down to 10, and 10 goes up to 11, which is also the
    // size left in the settings.
    win.w->command("SetListFontSize")->trigger();
    EXPECT_EQ(given(), 10);
    win.w->command("SetListFontSizeL")->trigger();
    EXPECT_EQ(given(), 11);
    EXPECT_EQ(win.w->FSettings.DBLstFrmFontSize, 11);
}

TEST(ViewState, ListPopupShortcutsFollowAutoView)
{
    Window win;
    TFrmQlbx& w = *win.w;
    // Read anew at each call, so it serves before and after the change. An entry without a
    // shortcut gives an empty string and keeps its place in the list.
    auto shortcuts = [&] {
        QStringList out;
        for (QAction* a : w.storedList().popup()->actions())
            if (!a->isSeparator()) out << a->shortcut().toString();
        return out;
    };
    EXPECT_EQ(shortcuts(), (QStringList{"Ctrl+R", "Ctrl+T", "", "Ctrl+Del", "Ctrl+S", "Ctrl+W"}));
    w.FSettings.Params.setValue("AutoView", "1");
    // Called after the parameter is set, because the shortcuts follow its value. Ctrl+R, Ctrl+T
    // and Ctrl+Del go away, while Ctrl+S and Ctrl+W stay.
    w.ApplyListShortcuts();
    EXPECT_EQ(shortcuts(), (QStringList{"", "", "", "", "Ctrl+S", "Ctrl+W"}));
    EXPECT_TRUE(w.command("DispMsgDat")->shortcut().isEmpty());  // the main menu shows none
}

TEST(ViewState, CaretPositionAndPrinting)
{
    Window win;
    TFrmQlbx& w = *win.w;
    w.show();
    w.viewer().textView()->setPlainText("first line\nsecond line\nthird");
    w.viewer().textView()->setFocus();
    w.EditorEnterOn = true;  // offscreen windows do not always get focus events
    QTextCursor c = w.viewer().textView()->textCursor();
    c.setPosition(w.viewer().textView()->document()->findBlockByNumber(1).position() + 2);
    w.viewer().textView()->setTextCursor(c);
    EXPECT_EQ(w.StatusPanel[0]->text(), "Line:   2 Col:   3");

    const QString pdf = win.path("print.pdf");
    {
        // The inner block destroys the writer before the file is read below, so the bytes are
        // those of a finished file.
        QPdfWriter writer(pdf);
        w.PrintEditorTo(&writer);
    }
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // Looks for the title key in the raw bytes; what the title says is not compared.
    EXPECT_TRUE(bytes.contains("/Title"));
}

TEST(ViewState, PageTogglesFollowTheirCommands)
{
    Window win;
    TFrmQlbx& w = *win.w;
    EXPECT_TRUE(w.PageControl1->isTabVisible(TFrmQlbx::PageInfo));  // a first start shows it
    w.command("DispTAB1")->trigger();
    EXPECT_FALSE(w.command("DispTAB1")->isChecked());
    EXPECT_FALSE(w.PageControl1->isTabVisible(TFrmQlbx::PageInfo));
    w.command("DispTAB1")->trigger();
    EXPECT_TRUE(w.command("DispTAB1")->isChecked());
    EXPECT_TRUE(w.PageControl1->isTabVisible(TFrmQlbx::PageInfo));
    // Toggled there and back, the page has to end up hidden.
    w.command("DispTAB3")->trigger();
    w.command("DispTAB3")->trigger();
    EXPECT_FALSE(w.PageControl1->isTabVisible(TFrmQlbx::PageParams));
}

TEST(ViewState, LongBodiesFillInStepsAndAreReadWhole)
{
    Window win;
    TFrmQlbx& w = *win.w;
    QStringList lines;
    for (int i = 0; i < 25000; ++i) lines << QString("line %1").arg(i);
    // No line end after the last line, so 25000 lines make exactly 25000 blocks; a trailing one
    // would add an empty block.
    const QString whole = lines.join('\n');
    w.viewer().setText(whole);
    EXPECT_EQ(w.viewer().textView()->document()->blockCount(), 2000);  // the first screenful at once
    EXPECT_EQ(w.viewer().text(), whole);                        // reading finishes the filling
    EXPECT_EQ(w.viewer().textView()->document()->blockCount(), 25000);

    // A new text replaces a half-filled one; the old chunks never arrive.
    w.viewer().setText(whole);
    w.viewer().setText("short\ntext");
    // These rounds give chunks of the long text that might still be queued a chance to arrive. The
    // widget is then read directly, since text() would finish a filling by itself.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(w.viewer().textView()->toPlainText(), "short\ntext");
    w.viewer().setText(whole);
    // Here the filling runs through events alone. The loop ends once the 25000 blocks are there,
    // or after 50 rounds, so a stalled filling fails the comparison below instead of hanging the
    // test.
    for (int i = 0; i < 50 && w.viewer().textView()->document()->blockCount() < 25000; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(w.viewer().textView()->toPlainText(), whole);
}
