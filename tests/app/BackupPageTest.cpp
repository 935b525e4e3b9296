// Backup mode in the window, as a user goes through it: browse to the
// store's folder, mask to *.fdb, pick files, set a tag, delimiter and date,
// run the copy, see the new names in the "after" list and the file in the
// destination, open the copy of the live store; and the page's own rules
// (selection checks, mask text, tag box, delimiter, remembered settings).
#include "WindowTestSupport.h"
#include "backup/ui/BackupPage.h"
#include "core/IniFile.h"
#include "core/ListFile.h"
#include "store/DmLdb.h"
#include "store/Registration.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QScreen>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    for (int waited = 0; !done() && waited < ms; waited += 10) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return done();
}

// The page's widgets, found by the names they carry, as a user finds them
// on the screen; the page itself shows none of them.
template <class T>
T* Find(const QWidget* in, const QString& name)
{
    T* w = in->findChild<T*>(name);
    if (!w) throw std::runtime_error("no widget " + name.toStdString());
    return w;
}

struct PageWidgets {
    explicit PageWidgets(TBackupPage& page)
        : BeforeList(Find<QListWidget>(page.fileLists(), "BeforeList")),
          BrowseButton(Find<QToolButton>(&page, "BrowseButton")),
          MaskCheck(Find<QCheckBox>(&page, "MaskCheck")),
          MaskBox(Find<QPlainTextEdit>(&page, "MaskBox")),
          TagBox(Find<QComboBox>(&page, "TagBox")),
          ChkBx8(Find<QCheckBox>(&page, "ChkBx8")),
          ChkBx9(Find<QCheckBox>(&page, "ChkBx9")),
          DatePicker(Find<QDateEdit>(&page, "DatePicker")),
          DestBox(Find<QLineEdit>(&page, "DestBox")),
          DestButton(Find<QToolButton>(&page, "DestButton")),
          BackupButton(Find<QPushButton>(&page, "BackupButton")),
          StopButton(Find<QPushButton>(&page, "StopButton")),
          FinishButton(Find<QPushButton>(&page, "FinishButton")),
          FPage(page)
    {
    }
    // The delimiter's radio buttons, 0 to 3.
    QAbstractButton* delimiter(int i) const
    {
        return Find<QAbstractButton>(&FPage, QStringLiteral("RGroup4_%1").arg(i));
    }
    QListWidget* BeforeList;
    QToolButton* BrowseButton;
    QCheckBox* MaskCheck;
    QPlainTextEdit* MaskBox;
    QComboBox* TagBox;
    QCheckBox* ChkBx8;
    QCheckBox* ChkBx9;
    QDateEdit* DatePicker;
    QLineEdit* DestBox;
    QToolButton* DestButton;
    QPushButton* BackupButton;
    QPushButton* StopButton;
    QPushButton* FinishButton;

private:
    const TBackupPage& FPage;
};

struct BackupWindow : TTestWindow {
    TBackupPage& page() { return w->backupHost().page(); }
    PageWidgets ui() { return PageWidgets(page()); }
    QString status() const { return w->StatusPanel[2]->text(); }
    void backupMode() { w->command("DBBackup")->trigger(); }
    // Opens a folder and waits until the file list shows what it holds.
    void open(const QString& folder, const QString& expected)
    {
        page().setCurrentFolder(folder);
        ASSERT_TRUE(WaitFor([&] { return page().shownNames().contains(expected); }))
            << page().shownNames().join(',').toStdString();
    }
    void registerMessage(const QString& id)
    {
        const QString file = write("m.eml", "Subject: s\r\n\r\nbody\r\n");
        TRegistrationInput in;
        in.header.MessageId = id;
        in.header.MessageDate = QStringLiteral("2024/03/05 10:00:00");
        in.awk_MessageFile = in.MessageFile = file;
        ASSERT_TRUE(RegisterMessage(*w->Dm_Ldb, in).ok());
    }
    // Runs the copy and waits until it has ended.
    void runCopy()
    {
        ui().BackupButton->click();
        ASSERT_TRUE(WaitFor([&] { return !page().copying(); }, 60000));
    }
    void enterTag(const QString& text)
    {
        QLineEdit* edit = ui().TagBox->lineEdit();
        edit->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &enter);
    }
};

} // namespace

TEST(BackupPage, CopiesTheOpenStoreUnderItsNewName)
{
    BackupWindow win;
    TFrmQlbx& w = *win.w;
    TBackupPage& page = win.page();
    const PageWidgets ui(page);
    win.registerMessage("<one@example.org>");
    win.registerMessage("<two@example.org>");
    const QString dest = win.path("backup");
    QDir().mkpath(dest);

    win.backupMode();
    EXPECT_EQ(w.Panel1->currentWidget(), w.backupHost().filesPanel());
    EXPECT_EQ(w.PageControl1->currentWidget(), w.backupHost().pageHost());
    EXPECT_TRUE(w.backupHost().filesPanel()->isAncestorOf(ui.BeforeList));

    // Browse to the store's folder and mask to *.fdb.
    win.dialogs.pathAnswers = {win.folders.personal};
    ui.BrowseButton->click();
    EXPECT_EQ(page.rootFolder(), win.folders.personal);
    ui.MaskBox->setPlainText("*.fdb");
    ui.MaskCheck->setChecked(true);
    w.command("ListOnOff")->trigger();  // the list was open: it closes
    EXPECT_TRUE(page.shownNames().isEmpty());
    EXPECT_EQ(w.command("ListOnOff")->toolTip(), "フォルダーを開きます");
    EXPECT_FALSE(w.command("FileSetS")->isEnabled());
    w.command("ListOnOff")->trigger();
    ASSERT_TRUE(WaitFor([&] { return page.shownNames().contains("QuillboxDB.fdb"); }));
    EXPECT_EQ(w.command("ListOnOff")->toolTip(), "フォルダーを閉じます");
    // Folders stay, files other than *.fdb go.
    EXPECT_TRUE(page.shownNames().contains("mail_dat"));
    EXPECT_FALSE(page.shownNames().contains("quillbox.ini") || page.shownNames().contains("$FormTitle.txt"));

    // Pick the store.
    ASSERT_TRUE(page.selectShown("QuillboxDB.fdb"));
    ASSERT_TRUE(w.command("FileSetS")->isEnabled());
    w.command("FileSetS")->trigger();
    EXPECT_EQ(page.beforeNames(), QStringList{"QuillboxDB.fdb"});
    EXPECT_EQ(win.status(), "選択されました");
    EXPECT_TRUE(ui.BackupButton->isEnabled());
    w.command("FileSetS")->trigger();
    EXPECT_EQ(win.status(), "すでに選択されています");
    EXPECT_EQ(page.beforeNames().size(), 1);

    // Tag, delimiter, date, destination.
    ui.ChkBx8->setChecked(true);
    ui.ChkBx9->setChecked(true);
    EXPECT_EQ(ui.DatePicker->date(), QDate::currentDate());
    ui.DatePicker->setDate(QDate(2024, 3, 5));
    win.enterTag("【完了】");
    ui.delimiter(1)->click();  // hyphen
    win.dialogs.pathAnswers = {dest};
    ui.DestButton->click();
    EXPECT_EQ(ui.DestBox->text(), dest);
    EXPECT_EQ(w.FSettings.Backup_HolderPath, dest);

    win.runCopy();
    const QString name = "【完了】-QuillboxDB-20240305.fdb";
    EXPECT_EQ(page.afterNames(), QStringList{name});
    EXPECT_TRUE(page.beforeNames().isEmpty());
    EXPECT_EQ(win.status(), "【1/1件】　処理しました");
    EXPECT_TRUE(ui.FinishButton->isEnabled());
    EXPECT_FALSE(w.command("FileSetA")->isEnabled());
    EXPECT_FALSE(w.command("FileSetS")->isEnabled());
    // The delimiter stays the one the names were made with.
    ui.delimiter(3)->click();
    EXPECT_TRUE(ui.delimiter(1)->isChecked());

    // The copy of the open store opens in Firebird and holds its messages.
    TSettingsFields fields;
    fields.Ldb_Host1.clear();
    fields.Ldb_Path1 = dest + "/" + name;
    TPlainStoreHost host;
    TScriptedDialogs dialogs;
    TDm_Ldb copy(fields, host, dialogs);
    copy.SetConnectionTarget();
    ASSERT_NO_THROW(copy.open());
    QSqlQuery q(copy.connection());
    ASSERT_TRUE(q.exec("select count(*) from Message_IdxTbl") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    q.finish();
    copy.close();

    // "完了" resets the page.
    ui.FinishButton->click();
    EXPECT_TRUE(page.afterNames().isEmpty());
    EXPECT_FALSE(ui.FinishButton->isEnabled() || ui.BackupButton->isEnabled());
    EXPECT_TRUE(page.shownNames().isEmpty());
    EXPECT_EQ(win.status(), "");
}

TEST(BackupPage, OverwriteQuestionAndAFailedCopySayWhy)
{
    BackupWindow win;
    TBackupPage& page = win.page();
    const PageWidgets ui(page);
    const QString source = win.path("src");
    QDir().mkpath(source);
    win.write("src/a.fdb", "a");
    win.write("src/.hidden.fdb", "h");
    win.backupMode();
    win.open(source, "a.fdb");

    ASSERT_TRUE(page.selectShown(".hidden.fdb"));
    win.w->command("FileSetS")->trigger();
    EXPECT_EQ(win.status(), "非表示ファイル");
    win.w->command("FileSetA")->trigger();
    EXPECT_EQ(page.beforeNames(), QStringList{"a.fdb"});

    // A destination that does not exist: the entry stays, the status says why.
    win.w->FSettings.Backup_HolderPath = win.path("nowhere");
    ui.DestBox->setText(win.path("nowhere"));
    win.runCopy();
    EXPECT_EQ(page.beforeNames(), QStringList{"a.fdb"});
    EXPECT_TRUE(win.status().startsWith("【1/1件】　処理しました　a.fdb: コピー先のフォルダーがありません"))
        << win.status().toStdString();

    // An existing target: No keeps it, Yes replaces it.
    const QString dest = win.path("dest");
    QDir().mkpath(dest);
    win.write("dest/a.fdb", "old");
    win.w->FSettings.Backup_HolderPath = dest;
    ui.DestBox->setText(dest);
    win.dialogs.answers = {Dialogs::Answer::No};
    win.runCopy();
    EXPECT_TRUE(win.dialogs.texts().contains("同一ファイルが存在します、上書きしますか？"));
    EXPECT_EQ(page.beforeNames(), QStringList{"a.fdb"});
    EXPECT_TRUE(page.afterNames().isEmpty());
    win.dialogs.answers = {Dialogs::Answer::Yes};
    win.runCopy();
    EXPECT_EQ(page.afterNames(), QStringList{"a.fdb"});
    QFile copied(dest + "/a.fdb");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "a");
}

TEST(BackupPage, MaskTagBoxAndRememberedSettings)
{
    BackupWindow win;
    TBackupPage& page = win.page();
    const PageWidgets ui(page);
    // First start: the tag list's own entries, an empty tag.
    QStringList entries;
    for (int i = 0; i < ui.TagBox->count(); ++i) entries << ui.TagBox->itemText(i);
    EXPECT_EQ(entries, (QStringList{"【完了】", "【重要】", "【保護】", ""}));
    EXPECT_EQ(ui.TagBox->currentText(), "");
    // Neither check box: no tag box, no delimiter, no date.
    EXPECT_FALSE(ui.TagBox->isEnabled() || ui.DatePicker->isEnabled() || ui.delimiter(0)->isEnabled());

    ui.MaskBox->setPlainText(" ; ;");
    EXPECT_TRUE(win.dialogs.texts().contains("マスク設定を入力してください"));
    EXPECT_EQ(ui.MaskBox->toPlainText(), "");
    ui.MaskBox->setPlainText("*.fdb\n*.gdb");
    ui.MaskCheck->setChecked(true);

    ui.ChkBx8->setChecked(true);
    win.enterTag("a_b c");
    EXPECT_EQ(ui.TagBox->itemText(0), "abc");
    EXPECT_EQ(ui.TagBox->currentText(), "abc");
    ui.TagBox->lineEdit()->setText("【安全】");
    EXPECT_TRUE(win.dialogs.texts().contains("安全は使いません"));
    page.setViewStyle(3);
    ui.delimiter(2)->click();

    win.w->close();
    TIniFile ini(win.settingsFile());
    EXPECT_EQ(ini.readInteger("Condition", "ViewStyleNum", -1), 3);
    EXPECT_TRUE(ini.readBool("Condition", "MSKFlg", false));
    EXPECT_TRUE(ini.readBool("Condition", "ChkBx8", false));
    EXPECT_EQ(ini.readInteger("Condition", "RGroup4", -1), 2);
    QStringList tags, masks;
    ASSERT_TRUE(LoadListFile(win.folders.personal + "/$RNK_Name.Txt", &tags));
    EXPECT_EQ(tags.first(), "abc");
    ASSERT_TRUE(LoadListFile(win.folders.personal + "/$MSK_List.Txt", &masks));
    EXPECT_EQ(masks, (QStringList{"*.fdb", "*.gdb"}));

    // The next start restores them.
    win.w.reset();
    win.start();
    TBackupPage& again = win.page();
    const PageWidgets againUi(again);
    EXPECT_EQ(againUi.TagBox->itemText(0), "abc");
    EXPECT_EQ(again.viewStyle(), 3);
    EXPECT_TRUE(againUi.MaskCheck->isChecked());
    EXPECT_EQ(againUi.MaskBox->toPlainText(), "*.fdb\n*.gdb");
    EXPECT_TRUE(againUi.ChkBx8->isChecked() && againUi.TagBox->isEnabled());
    EXPECT_TRUE(againUi.delimiter(2)->isChecked());
}

// Backup mode leaves the window's size alone: the page is laid out without
// feedback between the panel's height and its children's, so no resize asks
// for a taller window (it grew by thousands of pixels a second), and leaving
// the mode gives back the size from before it.
TEST(BackupPage, BackupModeKeepsTheWindowsSize)
{
    BackupWindow win;
    TFrmQlbx& w = *win.w;
    // Room above the window's least size: what the window needs anyway
    // (the tabs' bar, which backup mode shows) is not what is watched here.
    w.show();
    ASSERT_TRUE(WaitFor([&] { return w.isVisible(); }));
    const QSize least = w.minimumSizeHint();
    const QRect screen = w.screen()->availableGeometry();
    w.setGeometry(screen.left(), screen.top(), qMax(760, least.width()), qMin(least.height() + 120, screen.height()));
    ASSERT_GT(w.height(), least.height() + 40);
    ASSERT_TRUE(WaitFor([&] { return w.isVisible(); }));
    QCoreApplication::processEvents();
    const QSize before = w.size();

    win.backupMode();
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < 1500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    EXPECT_EQ(w.height(), before.height());

    // A size the user gives the window meanwhile is the mode's only.
    w.resize(before.width() - 30, before.height() - 40);
    QCoreApplication::processEvents();
    win.backupMode();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.size(), before);
}

// "ListOnOff" reads the folder again: files made or removed since it was
// last shown are shown as they are now.
TEST(BackupPage, ListOnOffReadsTheFolderAgain)
{
    BackupWindow win;
    TBackupPage& page = win.page();
    const QString source = win.path("src");
    QDir().mkpath(source);
    win.write("src/a.fdb", "a");
    win.write("src/gone.fdb", "g");
    win.backupMode();
    win.open(source, "a.fdb");
    win.write("src/new.fdb", "n");
    QFile::remove(source + "/gone.fdb");
    win.w->command("ListOnOff")->trigger();
    EXPECT_TRUE(page.shownNames().isEmpty());
    win.w->command("ListOnOff")->trigger();
    EXPECT_TRUE(WaitFor([&] { return page.shownNames() == QStringList({"a.fdb", "new.fdb"}); }))
        << page.shownNames().join(',').toStdString();
}

// No destination: the run is refused and the user asked for one; nothing
// goes into the folder the program was started from.
TEST(BackupPage, EmptyDestinationAsksForOne)
{
    BackupWindow win;
    TBackupPage& page = win.page();
    const PageWidgets ui(page);
    const QString source = win.path("src");
    QDir().mkpath(source);
    win.write("src/a.fdb", "a");
    win.backupMode();
    win.open(source, "a.fdb");
    win.w->command("FileSetA")->trigger();
    ui.DestBox->clear();
    win.w->FSettings.Backup_HolderPath.clear();
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(win.path("."));
    ui.BackupButton->click();
    WaitFor([&] { return ui.FinishButton->isEnabled(); }, 500);
    QDir::setCurrent(cwd);
    EXPECT_TRUE(win.dialogs.texts().contains("バックアップ先のフォルダーを指定してください"))
        << win.dialogs.texts().join('|').toStdString();
    EXPECT_EQ(page.beforeNames(), QStringList{"a.fdb"});
    EXPECT_TRUE(page.afterNames().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(win.path("a.fdb")));
}

// The open store backed up into its own folder under its own name: refused
// before any question, with the reason in the status bar; the store goes on.
TEST(BackupPage, TheOpenStoreIsNeverItsOwnTarget)
{
    BackupWindow win;
    TBackupPage& page = win.page();
    const PageWidgets ui(page);
    win.registerMessage("<one@example.org>");
    win.backupMode();
    win.open(win.folders.personal, "QuillboxDB.fdb");
    ASSERT_TRUE(page.selectShown("QuillboxDB.fdb"));
    win.w->command("FileSetS")->trigger();
    win.w->FSettings.Backup_HolderPath = win.folders.personal;
    ui.DestBox->setText(win.folders.personal);
    win.dialogs.answers = {Dialogs::Answer::Yes};
    ui.BackupButton->click();
    ASSERT_TRUE(WaitFor([&] { return ui.FinishButton->isEnabled(); }));
    EXPECT_FALSE(win.dialogs.texts().contains("同一ファイルが存在します、上書きしますか？"));
    EXPECT_TRUE(win.status().contains("開いているデータベースファイル")) << win.status().toStdString();
    EXPECT_EQ(page.beforeNames(), QStringList{"QuillboxDB.fdb"});
    win.registerMessage("<two@example.org>");
    QSqlQuery q(win.w->Dm_Ldb->connection());
    ASSERT_TRUE(q.exec("select count(*) from Message_IdxTbl") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
}

// The copy runs beside the window: the click returns at once, the window
// goes on answering while the status bar counts the files.
TEST(BackupPage, CopyRunsBesideTheWindow)
{
    BackupWindow win;
    TBackupPage& page = win.page();
    const PageWidgets ui(page);
    const QString source = win.path("src"), dest = win.path("dest");
    QDir().mkpath(source);
    QDir().mkpath(dest);
    QByteArray big(16 << 20, Qt::Uninitialized);
    for (int i = 0; i < big.size(); i += 4096) big[i] = char(i / 4096);
    for (int i = 0; i < 12; ++i) win.write(QStringLiteral("src/f%1.fdb").arg(i, 2, 10, QChar('0')), big);
    win.backupMode();
    win.open(source, "f11.fdb");
    win.w->command("FileSetA")->trigger();
    win.dialogs.pathAnswers = {dest};
    ui.DestButton->click();
    QStringList statuses;
    ui.BackupButton->click();
    EXPECT_LT(page.afterNames().size(), 12);  // not done yet when the click returns
    ASSERT_TRUE(WaitFor([&] {
        if (!statuses.contains(win.status())) statuses << win.status();
        return ui.FinishButton->isEnabled();
    }, 60000));
    EXPECT_EQ(page.afterNames().size(), 12);
    EXPECT_TRUE(page.beforeNames().isEmpty());
    EXPECT_EQ(win.status(), "【12/12件】　処理しました");
    EXPECT_TRUE(statuses.contains("【12/12件】　処理しました"));
    for (int i = 0; i < 12; ++i) {
        QFile f(dest + QStringLiteral("/f%1.fdb").arg(i, 2, 10, QChar('0')));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.size(), big.size());
    }
}

// "中止" stops the run between files: what is copied stays whole under its
// name, the rest stays in the "before" list, and nothing half-written is
// left in the destination under any name; the page is ready for the rest.
TEST(BackupPage, StopBetweenFiles)
{
    BackupWindow win;
    TBackupPage& page = win.page();
    const PageWidgets ui(page);
    const QString source = win.path("src"), dest = win.path("dest");
    QDir().mkpath(source);
    QDir().mkpath(dest);
    const int count = 150;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << QStringLiteral("f%1.fdb").arg(i, 3, 10, QChar('0'));
        win.write("src/" + names.last(), QByteArray(256 * 1024, char('a' + i % 26)));
    }
    win.backupMode();
    win.open(source, names.last());
    win.w->command("FileSetA")->trigger();
    win.dialogs.pathAnswers = {dest};
    ui.DestButton->click();
    EXPECT_FALSE(ui.StopButton->isEnabled());
    ui.BackupButton->click();
    EXPECT_TRUE(ui.StopButton->isEnabled());
    EXPECT_FALSE(ui.BackupButton->isEnabled() || win.w->command("FileSetA")->isEnabled());
    // Stopped at once: the run ends after the file it has begun, if any.
    ui.StopButton->click();
    ASSERT_TRUE(WaitFor([&] { return !page.copying(); }, 60000));

    const QStringList copied = page.afterNames();
    EXPECT_LT(copied.size(), count);
    EXPECT_EQ(copied + page.beforeNames(), names);
    EXPECT_TRUE(win.status().endsWith("中止しました")) << win.status().toStdString();
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden | QDir::System), copied);
    for (const QString& name : copied) {
        QFile f(dest + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray(256 * 1024, char('a' + names.indexOf(name) % 26))) << name.toStdString();
    }
    EXPECT_TRUE(ui.FinishButton->isEnabled());
    EXPECT_TRUE(ui.BackupButton->isEnabled());
    EXPECT_FALSE(ui.StopButton->isEnabled());

    win.runCopy();
    EXPECT_EQ(page.afterNames(), names);
    EXPECT_TRUE(page.beforeNames().isEmpty());
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden | QDir::System), names);
}
