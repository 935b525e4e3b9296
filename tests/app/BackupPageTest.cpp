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

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    for (int waited = 0; !done() && waited < ms; waited += 10) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return done();
}

struct BackupWindow : TTestWindow {
    TBackupPage& page() { return *w->BackupPage; }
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
    void enterTag(const QString& text)
    {
        QLineEdit* edit = page().TagBox->lineEdit();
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
    win.registerMessage("<one@example.org>");
    win.registerMessage("<two@example.org>");
    const QString dest = win.path("backup");
    QDir().mkpath(dest);

    win.backupMode();
    EXPECT_EQ(w.Panel1->currentWidget(), w.Panel15);
    EXPECT_EQ(w.PageControl1->currentWidget(), w.BackupPageHost);
    EXPECT_TRUE(w.Panel15->isAncestorOf(page.BeforeList));

    // Browse to the store's folder and mask to *.fdb.
    win.dialogs.pathAnswers = {win.folders.personal};
    page.BrowseButton->click();
    EXPECT_EQ(page.rootFolder(), win.folders.personal);
    page.MaskBox->setPlainText("*.fdb");
    page.MaskCheck->setChecked(true);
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
    EXPECT_TRUE(page.BackupButton->isEnabled());
    w.command("FileSetS")->trigger();
    EXPECT_EQ(win.status(), "すでに選択されています");
    EXPECT_EQ(page.beforeNames().size(), 1);

    // Tag, delimiter, date, destination.
    page.ChkBx8->setChecked(true);
    page.ChkBx9->setChecked(true);
    EXPECT_EQ(page.DatePicker->date(), QDate::currentDate());
    page.DatePicker->setDate(QDate(2024, 3, 5));
    win.enterTag("【完了】");
    page.RGroup4->button(1)->click();  // hyphen
    win.dialogs.pathAnswers = {dest};
    page.DestButton->click();
    EXPECT_EQ(page.DestBox->text(), dest);
    EXPECT_EQ(w.FSettings.Backup_HolderPath, dest);

    page.BackupButton->click();
    const QString name = "【完了】-QuillboxDB-20240305.fdb";
    EXPECT_EQ(page.afterNames(), QStringList{name});
    EXPECT_TRUE(page.beforeNames().isEmpty());
    EXPECT_EQ(win.status(), "【1/1件】　処理しました");
    EXPECT_TRUE(page.FinishButton->isEnabled());
    EXPECT_FALSE(w.command("FileSetA")->isEnabled());
    EXPECT_FALSE(w.command("FileSetS")->isEnabled());
    // The delimiter stays the one the names were made with.
    page.RGroup4->button(3)->click();
    EXPECT_TRUE(page.RGroup4->button(1)->isChecked());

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
    page.FinishButton->click();
    EXPECT_TRUE(page.afterNames().isEmpty());
    EXPECT_FALSE(page.FinishButton->isEnabled() || page.BackupButton->isEnabled());
    EXPECT_TRUE(page.shownNames().isEmpty());
    EXPECT_EQ(win.status(), "");
}

TEST(BackupPage, OverwriteQuestionAndAFailedCopySayWhy)
{
    BackupWindow win;
    TBackupPage& page = win.page();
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
    page.BackupButton->click();
    EXPECT_EQ(page.beforeNames(), QStringList{"a.fdb"});
    EXPECT_TRUE(win.status().startsWith("【1/1件】　処理しました　a.fdb: コピー先のフォルダーがありません"))
        << win.status().toStdString();

    // An existing target: No keeps it, Yes replaces it.
    const QString dest = win.path("dest");
    QDir().mkpath(dest);
    win.write("dest/a.fdb", "old");
    win.w->FSettings.Backup_HolderPath = dest;
    win.dialogs.answers = {Dialogs::Answer::No};
    page.BackupButton->click();
    EXPECT_TRUE(win.dialogs.texts().contains("同一ファイルが存在します、上書きしますか？"));
    EXPECT_EQ(page.beforeNames(), QStringList{"a.fdb"});
    EXPECT_TRUE(page.afterNames().isEmpty());
    win.dialogs.answers = {Dialogs::Answer::Yes};
    page.BackupButton->click();
    EXPECT_EQ(page.afterNames(), QStringList{"a.fdb"});
    QFile copied(dest + "/a.fdb");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "a");
}

TEST(BackupPage, MaskTagBoxAndRememberedSettings)
{
    BackupWindow win;
    TBackupPage& page = win.page();
    // First start: the tag list's own entries, an empty tag.
    QStringList entries;
    for (int i = 0; i < page.TagBox->count(); ++i) entries << page.TagBox->itemText(i);
    EXPECT_EQ(entries, (QStringList{"【完了】", "【重要】", "【保護】", ""}));
    EXPECT_EQ(page.TagBox->currentText(), "");
    // Neither check box: no tag box, no delimiter, no date.
    EXPECT_FALSE(page.TagBox->isEnabled() || page.DatePicker->isEnabled() || page.RGroup4->button(0)->isEnabled());

    page.MaskBox->setPlainText(" ; ;");
    EXPECT_TRUE(win.dialogs.texts().contains("マスク設定を入力してください"));
    EXPECT_EQ(page.MaskBox->toPlainText(), "");
    page.MaskBox->setPlainText("*.fdb\n*.gdb");
    page.MaskCheck->setChecked(true);

    page.ChkBx8->setChecked(true);
    win.enterTag("a_b c");
    EXPECT_EQ(page.TagBox->itemText(0), "abc");
    EXPECT_EQ(page.TagBox->currentText(), "abc");
    page.TagBox->lineEdit()->setText("【安全】");
    EXPECT_TRUE(win.dialogs.texts().contains("安全は使いません"));
    page.setViewStyle(3);
    page.RGroup4->button(2)->click();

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
    EXPECT_EQ(again.TagBox->itemText(0), "abc");
    EXPECT_EQ(again.viewStyle(), 3);
    EXPECT_TRUE(again.MaskCheck->isChecked());
    EXPECT_EQ(again.MaskBox->toPlainText(), "*.fdb\n*.gdb");
    EXPECT_TRUE(again.ChkBx8->isChecked() && again.TagBox->isEnabled());
    EXPECT_TRUE(again.RGroup4->button(2)->isChecked());
}
