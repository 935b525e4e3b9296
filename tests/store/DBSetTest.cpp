// The database settings dialog over real stores in both modes: switching
// to another database and failing to, the lock file refused and rolled
// back, the upgrade question with the real gfix, Cancel, the services file
// and the database history.
#include "StoreTestSupport.h"
#include "core/StartupRules.h"
#include "store/MissingStore.h"
#include "store/StoreSchema.h"
#include "store/ui/DBSet.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

namespace {
// Qt keeps using argc and argv for as long as the application object lives, so both are static.
// The object is never deleted and serves all the tests of the process.
void EnsureApplication()
{
    // A plain QCoreApplication would pass this check too, yet widgets cannot be built on one.
    // Whatever makes the widget application therefore has to run before anything that makes a
    // plain one.
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_store_ui";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// A file that cannot be opened reads as empty, just like an empty one, so a comparison proves
// something only when the expected content is not empty.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Each test starts on the store of fx, with a second, empty store ready at otherPath. In embedded
// mode the fixture also holds the lock file of the first store, the state a running program would
// be in when the dialog opens.
class DBSetTest : public StoreModeTest {
protected:
    void SetUp() override
    {
        // Comes before the base set-up so that the application object with widget support is in
        // place first.
        EnsureApplication();
        StoreModeTest::SetUp();
        // A second store to switch to, in its own folder in embedded mode.
        QDir(fx->work.path()).mkdir("other");
        otherPath = FreshDatabasePath(GetParam(), fx->work.path() + "/other");
        TStoreLogin login;
        // Only a server needs a login. An embedded store has an empty host and goes on with the
        // default TStoreLogin.
        if (!fx->host.isEmpty()) login = ResolveStoreLogin(TLoginKind::Database, fx->host, "SYSDBA");
        QString error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its second store.
        ASSERT_TRUE(CreateStoreDatabase(ConnectionTargetFor(fx->host, otherPath), login, &error)) << error.toStdString();
        embedded = GetParam() == TStoreMode::Embedded;
        if (embedded) {
            ASSERT_TRUE(ownLock.acquire(fx->path));
        }
        // True in embedded mode after the acquire above, false on a server, where ownLock is never
        // taken.
        semafore = ownLock.held();
        fx->store->SetConnectionTarget();
    }
    void TearDown() override
    {
        // A test may end connected to otherPath, so the connection is closed before that file is
        // deleted.
        fx->store->close();
        QFile::remove(otherPath);  // the runner shares the machine with the server
    }
    // Hands out pointers to the fixture's own lock and flag. The commands of one test thus share
    // them: a lock moved by one command is what the next one finds and what the checks on semafore
    // see.
    TDBSetLock lock() { return {embedded, &ownLock, &semafore}; }
    // Firebird gives each new attachment its own number, so the same number before and after means
    // that the connection was never closed in between.
    qint64 attachment() { return fx->scalar("select current_connection from rdb$database").toLongLong(); }

    QString otherPath;
    bool embedded = true;
    bool semafore = false;
    TSemaforeLock ownLock;
};

TEST_P(DBSetTest, OkSwitchesTheConnectionAndMovesTheLock)
{
    const qint64 before = attachment();
    TDBSetCommand unchanged(*fx->store, fx->storeHost, fx->dialogs, fx->fields, lock());
    // Host and path go to ok by pointer because they can be written back: after a refused lock,
    // path holds the old file again.
    QString host = fx->host, path = fx->path;
    unchanged.ok(&host, &path);
    EXPECT_EQ(attachment(), before) << "unchanged target reconnected";

    TDBSetCommand cmd(*fx->store, fx->storeHost, fx->dialogs, fx->fields, lock());
    path = otherPath;
    cmd.ok(&host, &path);
    EXPECT_TRUE(fx->dialogs.shown.isEmpty()) << fx->dialogs.texts().join('|').toStdString();
    EXPECT_EQ(fx->fields.Ldb_Path1, otherPath);
    EXPECT_TRUE(fx->store->connected());
    EXPECT_EQ(fx->store->target().path, otherPath);
    EXPECT_TRUE(fx->storeHost.title.endsWith(DatabaseFileName(otherPath))) << fx->storeHost.title.toStdString();
    EXPECT_TRUE(fx->storeHost.enabled.contains("DBConnect"));
    if (embedded) {
        EXPECT_TRUE(semafore);
        // Both sides are checked, the new lock file there and the old one gone, since a lock that
        // was only added would leave the first store blocked.
        EXPECT_TRUE(QFile::exists(TSemaforeLock::pathFor(otherPath)));
        EXPECT_FALSE(QFile::exists(TSemaforeLock::pathFor(fx->path)));
    }
}

TEST_P(DBSetTest, ATargetThatIsNoDatabaseFailsWithTheTitlesAndKeepsTheStore)
{
    // Both targets exist, one as a folder and one as a file of plain text, so the question about a
    // missing file does not come up and the failure is that of the connection itself.
    for (const QString& bad : {fx->work.path() + "/other", fx->writeFile("plain.fdb", "not a database")}) {
        fx->dialogs.shown.clear();
        // The pass before left its bad path in the settings, so the saved target is put back by
        // hand before the next command is built.
        fx->fields.Ldb_Path1 = fx->path;
        TDBSetCommand cmd(*fx->store, fx->storeHost, fx->dialogs, fx->fields, lock());
        QString host = fx->host, path = bad;
        // True does not mean connected. In these tests ok returns false when the user declines to
        // create a missing file, and the dialog then stays open; a failed connection still returns
        // true.
        EXPECT_TRUE(cmd.ok(&host, &path));
        // The reason goes with it: the engine's own text and the step that helps.
        const QStringList lines = fx->dialogs.texts().value(0).split("\r\n");
        ASSERT_EQ(fx->dialogs.shown.size(), 1) << bad.toStdString();
        EXPECT_EQ(lines.value(0), "Mail LDBに接続できません") << bad.toStdString();
        EXPECT_GE(lines.size(), 3) << fx->dialogs.texts().value(0).toStdString();
        EXPECT_EQ(fx->storeHost.title, "Mail DB");
        EXPECT_FALSE(fx->storeHost.enabled.contains("DBConnect"));
        // The path that failed stays in the settings; it is not rolled back as it is after a
        // refused lock.
        EXPECT_EQ(fx->fields.Ldb_Path1, bad);
    }
    EXPECT_EQ(ReadAll(fx->work.path() + "/plain.fdb"), "not a database");

    // Cancel: the saved target back, opened again when the connection is closed.
    fx->dialogs.shown.clear();
    fx->fields.Ldb_Path1 = fx->path;
    fx->store->SetConnectionTarget();
    TDBSetCommand cancel(*fx->store, fx->storeHost, fx->dialogs, fx->fields, lock());
    // Changed after the command was built, so the path that cancel puts back cannot come from the
    // current settings: it has to be the one remembered earlier.
    fx->fields.Ldb_Path1 = otherPath;
    QString host, path;
    cancel.cancel(&host, &path);
    EXPECT_EQ(path, fx->path);
    EXPECT_EQ(fx->fields.Ldb_Path1, fx->path);
    EXPECT_TRUE(fx->store->connected());
    EXPECT_TRUE(fx->storeHost.enabled.contains("DBConnect"));
    EXPECT_TRUE(fx->dialogs.shown.isEmpty());

    // A saved target that cannot be reached.
    fx->store->close();
    fx->fields.Ldb_Path1 = fx->work.path() + "/missing.fdb";
    fx->store->SetConnectionTarget();
    TDBSetCommand lost(*fx->store, fx->storeHost, fx->dialogs, fx->fields, lock());
    lost.cancel(&host, &path);
    // Exactly one text is expected: Cancel reports the lost target and does not offer to create
    // the missing file.
    EXPECT_EQ(fx->dialogs.texts(), QStringList{"ＤＢサーバーに接続できません。ＤＢサーバーが停止している可能性があります"});
    EXPECT_FALSE(fx->storeHost.enabled.contains("DBConnect"));
}

TEST_P(DBSetTest, AFileThatIsNotThereYetIsMadeWithItsTablesAfterAYes)
{
    const QString fresh = fx->work.path() + "/fresh.fdb";
    QString host = fx->host, path = fresh;
    if (!embedded) {
        // On a server's disk nothing is known of the file: no question, the
        // connection fails as before.
        TDBSetCommand cmd(*fx->store, fx->storeHost, fx->dialogs, fx->fields, lock());
        // The folder does not exist on the server either, so the connection has to fail whatever
        // the server's disk holds.
        path = "/nonexistent/fresh.fdb";
        EXPECT_TRUE(cmd.ok(&host, &path));
        ASSERT_EQ(fx->dialogs.shown.size(), 1);
        EXPECT_EQ(fx->dialogs.shown[0].kind, "error");
        return;
    }

    // No: nothing changes, the current store stays open.
    const qint64 before = attachment();
    TDBSetCommand no(*fx->store, fx->storeHost, fx->dialogs, fx->fields, lock());
    fx->dialogs.answers = {Dialogs::Answer::No};
    // False tells the caller that the user backed out. Settings, attachment and disk are all
    // checked to be as they were.
    EXPECT_FALSE(no.ok(&host, &path));
    EXPECT_EQ(fx->dialogs.texts(), QStringList{MissingStoreQuestion(fresh)});
    EXPECT_FALSE(QFile::exists(fresh));
    EXPECT_EQ(fx->fields.Ldb_Path1, fx->path);
    EXPECT_EQ(attachment(), before);

    // Yes: made as quillbox-cli init makes it, connected, titled, locked.
    fx->dialogs.shown.clear();
    TDBSetCommand yes(*fx->store, fx->storeHost, fx->dialogs, fx->fields, lock());
    fx->dialogs.answers = {Dialogs::Answer::Yes};
    EXPECT_TRUE(yes.ok(&host, &path));
    EXPECT_EQ(fx->dialogs.texts(), QStringList{MissingStoreQuestion(fresh)});
    EXPECT_TRUE(fx->store->connected());
    EXPECT_EQ(fx->store->target().path, fresh);
    EXPECT_EQ(fx->fields.Ldb_Path1, fresh);
    EXPECT_TRUE(fx->storeHost.title.endsWith("fresh.fdb")) << fx->storeHost.title.toStdString();
    EXPECT_TRUE(fx->storeHost.enabled.contains("DBConnect"));
    EXPECT_EQ(fx->scalar("select count(*) from Message_IdxTbl").toInt(), 0);
    EXPECT_TRUE(semafore);
    EXPECT_TRUE(QFile::exists(TSemaforeLock::pathFor(fresh)));

    // A folder that is not there: the reason and the step, not a bare failure.
    fx->dialogs.shown.clear();
    TDBSetCommand nowhere(*fx->store, fx->storeHost, fx->dialogs, fx->fields, lock());
    // Only the last folder is missing. The question is still asked, and the failure shows up after
    // the Yes, which is why two dialogs are counted below.
    path = fx->work.path() + "/no-folder/fresh.fdb";
    fx->dialogs.answers = {Dialogs::Answer::Yes};
    EXPECT_TRUE(nowhere.ok(&host, &path));
    ASSERT_EQ(fx->dialogs.shown.size(), 2);
    EXPECT_TRUE(fx->dialogs.shown[1].text.startsWith("Mail LDBに接続できません\r\n")) << fx->dialogs.shown[1].text.toStdString();
    EXPECT_TRUE(fx->dialogs.shown[1].text.contains("No such file")) << fx->dialogs.shown[1].text.toStdString();
}

TEST_P(DBSetTest, UpgradeQuestionForAnOlderStructureAndARefusingGfixIsNoSuccess)
{
    TDBSetCommand cmd(*fx->store, fx->storeHost, fx->dialogs, fx->fields, lock());
    // Stands in for the real reading of the database, so that an old structure, 11.2, can be
    // reported by a store that the current engine has just made. The spaces around the name are
    // there to be trimmed: the question shows it without them.
    cmd.setInfoReader([](QSqlDatabase&) {
        return TDBSetCommand::TDatabaseInfo{"  /data/old.fdb  ", {11, 2}, "3.0.11"};
    });
    QString host = fx->host, path = otherPath;
    fx->dialogs.answers = {Dialogs::Answer::No};
    cmd.ok(&host, &path);
    ASSERT_EQ(fx->dialogs.shown.size(), 1);
    EXPECT_EQ(fx->dialogs.shown[0].text, "【データベース名】：\r\n/data/old.fdb\r\nFirebird 5.0 バージョンに更新しますか?");
    EXPECT_TRUE(fx->store->connected());
    // No arguments recorded means that gfix was not run. The No skips only the upgrade, and the
    // new connection stays.
    EXPECT_TRUE(fx->store->lastGfixArguments().isEmpty());

    // Yes: the installed gfix runs; this engine's gfix knows no upgrade, and
    // that is reported, not "更新完了しました".
    fx->dialogs.shown.clear();
    // The first half has already switched to otherPath. Settings and, in embedded mode, the lock
    // go back to the first store so that the second command has a real switch to make.
    fx->fields.Ldb_Path1 = fx->path;
    TDBSetCommand yes(*fx->store, fx->storeHost, fx->dialogs, fx->fields, lock());
    yes.setInfoReader([](QSqlDatabase&) { return TDBSetCommand::TDatabaseInfo{"old", {11, 2}, "3.0.11"}; });
    path = otherPath;
    fx->dialogs.answers = {Dialogs::Answer::Yes};
    if (embedded) ownLock.acquire(fx->path);
    yes.ok(&host, &path);
    ASSERT_EQ(fx->dialogs.shown.size(), 2) << fx->dialogs.texts().join('|').toStdString();
    // The test asks only for a code other than zero, since the exact one is up to gfix.
    EXPECT_NE(fx->store->lastGfixExitCode(), 0) << fx->store->lastGfixOutput().toStdString();
    EXPECT_EQ(fx->dialogs.shown[1].kind, "error");
    EXPECT_TRUE(fx->dialogs.shown[1].text.startsWith("データベースを更新できませんでした")) << fx->dialogs.shown[1].text.toStdString();
    EXPECT_EQ(fx->store->lastGfixArguments().value(0), "-upgrade");
    EXPECT_TRUE(fx->store->connected());

    // Major and minor both count: 13.0 qualifies under either engine version, while 12.0 and 13.1
    // do not.
    EXPECT_TRUE(OdsIsUpgradable({13, 0}, "3.0.11"));
    EXPECT_TRUE(OdsIsUpgradable({13, 0}, "5.0.1"));
    EXPECT_FALSE(OdsIsUpgradable({12, 0}, "3.0.11"));
    EXPECT_FALSE(OdsIsUpgradable({13, 1}, "5.0.1"));
}

TEST_P(DBSetTest, RefusedLockPutsSettingsConnectionAndTitleBack)
{
    if (!embedded) GTEST_SKIP() << "the lock file is the embedded database's";
    TSemaforeLock other;  // another program holding the new database
    // Taken before ok runs, so the switch meets a lock file that ownLock does not hold and has to
    // undo what it has changed.
    ASSERT_TRUE(other.acquire(otherPath));
    TDBSetCommand cmd(*fx->store, fx->storeHost, fx->dialogs, fx->fields, lock());
    QString host, path = otherPath;
    cmd.ok(&host, &path);
    EXPECT_EQ(fx->dialogs.texts(), QStringList{"他のアクセスがあります、設定をもどします"});
    EXPECT_EQ(path, fx->path);
    EXPECT_EQ(fx->fields.Ldb_Path1, fx->path);
    // Still true after the rollback, because the program goes on using its first store and needs
    // that lock.
    EXPECT_TRUE(semafore);
    EXPECT_EQ(fx->store->target().path, fx->path);
    EXPECT_TRUE(fx->store->connected());
    EXPECT_TRUE(fx->storeHost.title.endsWith(DatabaseFileName(fx->path)));
    EXPECT_TRUE(QFile::exists(TSemaforeLock::pathFor(otherPath)));  // the other program's file stays
}

TEST_P(DBSetTest, DialogHistoryServicesFileAndBrowse)
{
    // The name stands only in a comment line and in capitals, and the dialog still reports it as
    // registered: neither the case nor the leading # matters to the check.
    const QString services = fx->writeFile("services", "ftp  21/tcp\n# GDS_DB old comment\n");
    const QString history = QDir(fx->work.path()).filePath(kDBFileHistory);
    QStringList entries;
    // Twenty entries, db0 to db19, fill the history. One more must push out the last, so after the
    // Return key the size is still 20, with new.fdb first and db19 gone.
    for (int i = 0; i < 20; ++i) entries << QStringLiteral("/data/db%1.fdb").arg(i);
    ASSERT_TRUE(SaveHistoryFile(history, entries));
    int picked = 0;
    TDBSetDialogSetup setup{fx->work.path(), services, 0, &picked};
    {
        TDBSetCommand cmd(*fx->store, fx->storeHost, fx->dialogs, fx->fields, lock());
        TDBSetFrm dlg(setup, cmd, fx->dialogs);
        EXPECT_EQ(dlg.windowTitle(), "DB設定");
        EXPECT_EQ(dlg.PortStatus->text(), "gds_db(3050) 登録されています");
        EXPECT_TRUE(dlg.RegisterButton->isHidden());
        EXPECT_EQ(dlg.HostEdit->text(), fx->host);
        EXPECT_EQ(dlg.DBPathBox->currentText(), fx->path);  // history's first differs: the saved file
        EXPECT_GE(dlg.width(), dlg.scaled(460));
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        dlg.DBPathBox->lineEdit()->setFocus();
        dlg.DBPathBox->setEditText("/data/new.fdb");
        // Return in the path box adds the text to the history and must not close the dialog as a
        // default button would.
        QTest::keyClick(dlg.DBPathBox->lineEdit(), Qt::Key_Return);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.DBPathHistory.entries.size(), 20);
        EXPECT_EQ(dlg.DBPathHistory.entries.first(), "/data/new.fdb");
        EXPECT_FALSE(dlg.DBPathHistory.entries.contains("/data/db19.fdb"));
        fx->dialogs.fileAnswers = {{"/data/chosen.fdb"}};
        dlg.BrowseClick();
        EXPECT_EQ(dlg.DBPathBox->currentText(), "/data/chosen.fdb");
        // The code 2 is neither Accepted nor Rejected. This way out saves the history but leaves
        // the settings alone, and the browsed path, never confirmed, does not reach the history
        // either.
        dlg.done(2);  // Close: nothing but the history
    }
    EXPECT_EQ(LoadHistoryFile(history, 1252).value(0), "/data/new.fdb");
    EXPECT_EQ(fx->fields.Ldb_Path1, fx->path);

    // Not yet registered: the button appends the entry on a line of its own.
    const QString bare = fx->writeFile("services2", "ftp  21/tcp");
    setup.servicesPath = bare;
    {
        TDBSetCommand cmd(*fx->store, fx->storeHost, fx->dialogs, fx->fields, lock());
        TDBSetFrm dlg(setup, cmd, fx->dialogs);
        EXPECT_EQ(dlg.PortStatus->text(), "登録ボタンをクリックしてください");
        EXPECT_FALSE(dlg.RegisterButton->isHidden());
        dlg.RegisterClick();
        EXPECT_EQ(dlg.PortStatus->text(), "gds_db(3050) 登録済み");
        EXPECT_TRUE(dlg.RegisterButton->isHidden());
        dlg.done(2);
    }
    // The file had no line end after its last entry, so one is put in before the new entry, which
    // gets its own as well.
    EXPECT_EQ(ReadAll(bare), "ftp  21/tcp\n" + kGdsDbEntry.toLatin1() + "\n");
    EXPECT_EQ(kGdsDbEntry.size(), 77);

    // Not writable (a folder stands in for a file only an administrator may
    // change, since the tests run as root); a history that cannot be saved.
    QDir(fx->work.path()).mkdir("services3");
    // A path that exists but cannot be written and a path that is not there give different
    // results, which lets the dialog suggest administrator mode only for the first.
    EXPECT_EQ(RegisterServicePort(fx->work.path() + "/services3"), TRegisterPortResult::NotWritable);
    EXPECT_EQ(RegisterServicePort(fx->work.path() + "/none"), TRegisterPortResult::NoFile);
    setup.servicesPath = fx->work.path() + "/services3";
    setup.workingFolder = fx->work.path() + "/no-such-folder";
    fx->dialogs.shown.clear();
    {
        TDBSetCommand cmd(*fx->store, fx->storeHost, fx->dialogs, fx->fields, lock());
        TDBSetFrm dlg(setup, cmd, fx->dialogs);
        dlg.RegisterClick();
        dlg.done(2);
    }
    // The order follows the calls: RegisterClick reports the file it cannot write, then done fails
    // to save the history because the working folder does not exist.
    EXPECT_EQ(fx->dialogs.texts(), (QStringList{"この操作はプログラムを管理モードで起動後実行してください", "Target DB miss"}));
}

TEST_P(DBSetTest, DialogAsksForANewFileAndKeepsTheOldOneInTheHistory)
{
    if (!embedded) GTEST_SKIP() << "only a local file is known to be missing";
    const QString services = fx->writeFile("services", "gds_db 3050/tcp\n");
    const QString history = QDir(fx->work.path()).filePath(kDBFileHistory);
    const QString fresh = fx->work.path() + "/fresh.fdb";
    int picked = 0;
    TDBSetDialogSetup setup{fx->work.path(), services, 0, &picked};
    TDBSetCommand cmd(*fx->store, fx->storeHost, fx->dialogs, fx->fields, lock());
    TDBSetFrm dlg(setup, cmd, fx->dialogs);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(dlg.DBPathHistory.entries.isEmpty());  // a first run: no history file yet

    // No: the dialog stays, the path ready to be corrected.
    dlg.DBPathBox->setEditText(fresh);
    fx->dialogs.answers = {Dialogs::Answer::No};
    dlg.OkClick();
    EXPECT_TRUE(dlg.isVisible());
    // Zero is also the initial result of a QDialog, so this alone would not show that it stayed
    // open; the visibility check above does.
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_TRUE(dlg.DBPathBox->lineEdit()->hasFocus());
    EXPECT_FALSE(QFile::exists(fresh));

    fx->dialogs.answers = {Dialogs::Answer::Yes};
    // The path is still in the box from the first try, so this click asks the same question again.
    // That makes two identical questions at the end and no error.
    dlg.OkClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_EQ(fx->store->target().path, fresh);
    // The new file on top, the one left behind right below it, and saved.
    EXPECT_EQ(dlg.DBPathHistory.entries.mid(0, 2), (QStringList{fresh, fx->path}));
    // Read back from disk, since the list in the dialog could be right without having been saved.
    EXPECT_EQ(LoadHistoryFile(history, 1252).mid(0, 2), (QStringList{fresh, fx->path}));
    EXPECT_EQ(fx->dialogs.texts(), (QStringList{MissingStoreQuestion(fresh), MissingStoreQuestion(fresh)}));
}

QB_INSTANTIATE_MODES(DBSetTest);
