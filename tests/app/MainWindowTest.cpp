// The main window's start-up and shutdown, offscreen, with temporary folders.
#include "WindowTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The window itself is made by each test.
struct Fixture : TTestWindow {
    Fixture() : TTestWindow(false) {}
    QString ini() const { return settingsFile(); }
};

QString ParamShown(TFrmQlbx& w, const QString& key)
{
    for (int row = 0; row < w.ValueListEditor1->rowCount(); ++row)
        if (w.ValueListEditor1->item(row, 0)->text() == key) return w.ValueListEditor1->item(row, 1)->text();
    return "<no row>";
}
} // namespace

TEST(MainWindow, FirstStartShowsDefaultsAndShutdownWritesThemBack)
{
    Fixture f;
    int firstWidth = 0;
    {
        TFrmQlbx w(TStartupArgument{}, f.folders, &f.dialogs);
        w.FormCreate();
        EXPECT_EQ(w.MyAppDataPath, f.folders.personal);
        EXPECT_EQ(w.IniFilePath, f.ini());
        EXPECT_TRUE(QFileInfo(w.mailDatFolder()).isDir());
        // Three quarters of the screen until the user's own size is saved
        // (its height no less than its bars and pages need).
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        EXPECT_EQ(w.geometry().width(), screen.width() * 3 / 4);
        EXPECT_GE(w.geometry().height(), screen.height() * 3 / 4);
        firstWidth = w.geometry().width();
        EXPECT_EQ(w.ValueListEditor1->rowCount(), 25);
        EXPECT_EQ(ParamShown(w, "ZOOM"), "Dummy Data");
        EXPECT_EQ(ParamShown(w, "Reconnect"), "1");
        EXPECT_FALSE(w.PageControl1->isTabVisible(TFrmQlbx::PageData));
        EXPECT_TRUE(w.emb_Flg);  // a first start keeps an embedded store in the working folder
        // The store made on the first start names the title.
        EXPECT_EQ(w.windowTitle(), "Quillbox管理 -- QuillboxDB.fdb");
        // A parameter edited in the list is what shutdown writes.
        w.ValueListEditor1->item(w.FSettings.Params.indexOf("ZOOM"), 1)->setText("120");
        w.close();
        EXPECT_FALSE(QFileInfo::exists(w.mailDatFolder()));
    }
    const TIniFile ini(f.ini());
    EXPECT_EQ(ini.readString("Condition", "ZOOM", {}), "120");
    EXPECT_EQ(ini.readString("Condition", "ExpFileName", {}), "Dummy Data");
    EXPECT_EQ(ini.readString("MailDB", "Server", "-"), "");
    EXPECT_EQ(ini.readString("MailDB", "DBPath", {}), f.folders.personal + "/QuillboxDB.fdb");
    EXPECT_EQ(ini.readInteger("Window", "Width", 0), firstWidth);
    QStringList title;
    QFile t(f.folders.personal + "/$FormTitle.txt");
    EXPECT_TRUE(t.exists());
    for (const char* list : {"$RNK_Name.Txt", "$MSK_List.Txt", "$MailAddressList.txt", "$MailBody.rtf"})
        EXPECT_TRUE(QFileInfo::exists(f.folders.personal + "/" + list)) << list;
}

// A first start shows the pages a reader needs and says in the drop area
// how mail comes in; once the user's own choice of pages is saved, the
// start shows what he chose.
TEST(MainWindow, FirstStartShowsTheReadersPagesUntilTheChoiceIsSaved)
{
    Fixture f;
    f.start();
    TFrmQlbx& w = *f.w;
    for (int page : {TFrmQlbx::PageHtml, TFrmQlbx::PageAttach1, TFrmQlbx::PageInfo})
        EXPECT_TRUE(w.PageControl1->isTabVisible(page)) << page;
    EXPECT_EQ(w.PageControl1->currentIndex(), TFrmQlbx::PageInfo);
    EXPECT_TRUE(w.command("DispTAB1")->isChecked());
    EXPECT_TRUE(w.Label9->text().contains(".eml / .msg")) << w.Label9->text().toStdString();
    w.command("DispTAB1")->trigger();  // the user hides the header page
    w.close();
    EXPECT_FALSE(TIniFile(f.ini()).readBool("Condition", "TAB1_Visible", true));

    f.start();  // the next run: the user's choice
    for (int page : {TFrmQlbx::PageHtml, TFrmQlbx::PageAttach1, TFrmQlbx::PageInfo})
        EXPECT_FALSE(f.w->PageControl1->isTabVisible(page)) << page;
    EXPECT_FALSE(f.w->command("DispTAB1")->isChecked());
}

// The open dialog starts on the mail filter; a filter the user chose is the
// one it starts on next time, kept under the number it always had.
TEST(MainWindow, OpenDialogStartsOnTheMailFilter)
{
    Fixture f;
    f.start();
    TFrmQlbx& w = *f.w;
    w.MessageOpenExecute();
    ASSERT_FALSE(f.dialogs.openFilters.isEmpty());
    EXPECT_EQ(f.dialogs.openFilterIndex, 0);
    EXPECT_TRUE(f.dialogs.openFilters[0].contains("*.eml") && f.dialogs.openFilters[0].contains("*.msg"))
        << f.dialogs.openFilters[0].toStdString();
    EXPECT_EQ(f.dialogs.openFilters.size(), 7);  // the six before it stay

    // The user picks "E-Mailファイル(*.eml)", the number 2 of older settings files.
    const int eml = int(f.dialogs.openFilters.indexOf(QStringLiteral("E-Mailファイル(*.eml)")));
    ASSERT_GE(eml, 0);
    f.dialogs.filterAnswers = {eml};
    f.dialogs.fileAnswers = {{f.write("plain.eml", "From: a@example.jp\r\nSubject: s\r\nMessage-ID: <p@example.jp>\r\n"
                                                  "Date: Mon, 02 Jan 2023 12:34:56 +0900\r\n\r\ntext\r\n")}};
    w.MessageOpenExecute();
    EXPECT_EQ(w.FSettings.MLFilterIdx, 2);
    w.MessageOpenExecute();
    EXPECT_EQ(f.dialogs.openFilterIndex, eml);
}

TEST(MainWindow, ThemeArgumentWinsOverTheStoredTheme)
{
    Fixture f;
    TIniFile seed;
    seed.writeInteger("Condition", "Theme", 2);
    seed.save(f.ini());
    struct Case {
        const char* arg;
        int style;
    } cases[] = {{"1", 1}, {"7", 0}, {"-2", 0}, {"dark", 2}, {"", 2}};
    for (const Case& c : cases) {
        seed.save(f.ini());
        TFrmQlbx w(ParseStartupArgument(c.arg), f.folders, &f.dialogs);
        w.FormCreate();
        EXPECT_EQ(w.look().themeNumber(), c.style) << c.arg;
        w.close();
        EXPECT_EQ(TIniFile(f.ini()).readInteger("Condition", "Theme", -1), c.style) << c.arg;
    }
}

TEST(MainWindow, SettingsSwitchedOffWritesNothingButStillRemovesScratchFolders)
{
    Fixture f;
    TFrmQlbx w(TStartupArgument{}, f.folders, &f.dialogs);
    w.FormCreate();
    QDir().mkpath(w.webViewFolder() + "/EBWebView");
    QFile scratch(w.mailDatFolder() + "/message.eml");
    ASSERT_TRUE(scratch.open(QIODevice::WriteOnly));
    scratch.close();
    w.common_ConfigFlg = false;
    w.close();
    EXPECT_FALSE(QFileInfo::exists(f.ini()));
    EXPECT_FALSE(QFileInfo::exists(w.mailDatFolder()));
    EXPECT_FALSE(QFileInfo::exists(w.webViewFolder()));
}

TEST(MainWindow, EmbeddedLockFileIsHeldWhileRunningAndGoneAfter)
{
    Fixture f;
    const QString db = f.dir.filePath("store/mail.fdb");
    QDir().mkpath(f.dir.filePath("store"));
    QFile(db).open(QIODevice::WriteOnly);
    TIniFile seed;
    seed.writeString("MailDB", "Server", "");
    seed.writeString("MailDB", "DBPath", db);
    seed.save(f.ini());
    TFrmQlbx w(TStartupArgument{}, f.folders, &f.dialogs);
    w.FormCreate();
    EXPECT_TRUE(w.Semafore_Flg);
    EXPECT_TRUE(QFileInfo::exists(f.dir.filePath("store/Semafore")));
    TSemaforeLock other;
    EXPECT_FALSE(other.acquire(db));
    w.close();
    EXPECT_FALSE(QFileInfo::exists(f.dir.filePath("store/Semafore")));
}

// A store that was configured and is not there (a disk not mounted) is not
// silently replaced by a new, empty one; the user decides.
TEST(MainWindow, MissingConfiguredStoreIsNotRecreatedWithoutAYes)
{
    Fixture f;
    const QString db = f.dir.filePath("unmounted/mail.fdb");
    TIniFile seed;
    seed.writeString("MailDB", "Server", "");
    seed.writeString("MailDB", "DBPath", db);
    seed.save(f.ini());
    {
        f.dialogs.answers = {Dialogs::Answer::No};
        TFrmQlbx w(TStartupArgument{}, f.folders, &f.dialogs);
        w.FormCreate();
        ASSERT_GE(f.dialogs.shown.size(), 2);
        EXPECT_EQ(f.dialogs.shown[0].text, "データベースが見つかりません。新しく作成しますか？\r\n" + db);
        EXPECT_EQ(f.dialogs.shown[1].kind, "error");
        EXPECT_FALSE(QFileInfo::exists(db));
        EXPECT_EQ(w.windowTitle(), "Quillbox管理");
        EXPECT_FALSE(w.command("DBConnect")->isEnabled());
        w.close();
    }
    // The setting is kept for the day the disk is back.
    EXPECT_EQ(TIniFile(f.ini()).readString("MailDB", "DBPath", {}), db);
    QDir().mkpath(f.dir.filePath("unmounted"));
    {
        f.dialogs.shown.clear();
        f.dialogs.answers = {Dialogs::Answer::Yes};
        TFrmQlbx w(TStartupArgument{}, f.folders, &f.dialogs);
        w.FormCreate();
        EXPECT_TRUE(QFileInfo::exists(db));
        EXPECT_EQ(w.windowTitle(), "Quillbox管理 -- mail.fdb");
        w.close();
    }
}

TEST(MainWindow, ReadingAMessageFillsTheBoxesTextViewAndCommands)
{
    Fixture f;
    qputenv("TZ", "Asia/Tokyo");
    TFrmQlbx w(TStartupArgument{}, f.folders, &f.dialogs);
    w.FormCreate();
    w.ShowMessageFile(QUILLBOX_CORPUS_DIR "/eml/shirasagi_shirasagi/sys/mail_log/ISO-2022-JP.eml");
    EXPECT_EQ(w.viewer().headerBox(1)->text(), "2019/12/23 15:32:24");
    EXPECT_EQ(w.viewer().headerBox(4)->text(), "test@example.jp");
    EXPECT_EQ(w.viewer().headerBox(7)->text(), "[自動通知]市へのお問い合わせ - サイト名");
    EXPECT_TRUE(w.viewer().textView()->toPlainText().startsWith("「市へのお問い合わせ」に入力がありました。"));
    EXPECT_TRUE(w.command("DBUpdate")->isEnabled());
    EXPECT_FALSE(w.command("MessageSave")->isEnabled());
    EXPECT_EQ(w.StatusPanel[2]->text(), "メッセージを表示しました");
    EXPECT_EQ(ParamShown(w, "ZOOM"), "70");

    // A stored message being re-shown leaves DBUpdate off.
    w.command("DBUpdate")->setEnabled(false);
    w.pmode = 0x01;
    w.ShowMessageFile(QUILLBOX_CORPUS_DIR "/eml/shirasagi_shirasagi/sys/mail_log/ISO-2022-JP.eml");
    EXPECT_FALSE(w.command("DBUpdate")->isEnabled());
    w.close();
}
