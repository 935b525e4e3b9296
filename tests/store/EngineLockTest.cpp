// Each user's engine keeps its lock tables in a folder of his own; one
// embedded file still has one writer: a second process is refused while the
// first holds it, whatever its lock folder, and is let in once it is
// released. What a refused open says in quillbox-cli.
#include "StoreTestSupport.h"
#include "core/EngineLockFolder.h"
#include "core/RuntimeFolder.h"
#include "store/StoreOpenAdvice.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The environment a second start of quillbox-cli by the same user gets:
// nothing set for the lock folder, so it picks its own as the test did.
QProcessEnvironment SameUserEnvironment()
{
    QProcessEnvironment env = CliEnvironment();
    env.remove("FIREBIRD_LOCK");
    return env;
}
} // namespace

TEST(EngineLock, OneEmbeddedFileExcludesASecondProcessOfTheUserAndOfAnyLockFolder)
{
    EnsureCoreApplication();
    // This test program chose its lock folder as the programs choose it.
    const QString folder = EngineLockFolder();
    ASSERT_TRUE(IsPrivateFolder(folder)) << folder.toStdString();
    EXPECT_EQ(QFileInfo(folder).fileName(), "firebird");

    TStoreFixture fx(TStoreMode::Embedded);
    ASSERT_TRUE(fx.ready()) << fx.failure().toStdString();
    ASSERT_TRUE(fx.store->connected());

    QTemporaryDir otherLocks;
    QProcessEnvironment elsewhere = CliEnvironment();
    elsewhere.insert("FIREBIRD_LOCK", otherLocks.path());
    for (const QProcessEnvironment& env : {SameUserEnvironment(), elsewhere}) {
        const TRun refused = Cli(fx.work.path(), {"list", "--db", fx.path}, env);
        EXPECT_EQ(refused.exitCode, 1) << refused.out.toStdString();
        EXPECT_TRUE(IsStoreInUse(refused.err)) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains("データベースに接続できません: " + fx.path)) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains("ほかのプログラム")) << refused.err.toStdString();
    }

    fx.store->close();
    const TRun after = Cli(fx.work.path(), {"list", "--db", fx.path}, SameUserEnvironment());
    EXPECT_EQ(after.exitCode, 0) << after.err.toStdString();
}

TEST(EngineLock, ARefusedOpenNamesTheEnginesTextAndTheStepThatHelps)
{
    const TConnectionTarget file = ConnectionTargetFor({}, QDir::tempPath() + "/mail.fdb");
    const TConnectionTarget nowhere = ConnectionTargetFor({}, "/nonexistent/folder/mail.fdb");
    const TConnectionTarget server = ConnectionTargetFor("db.example", "/srv/mail.fdb");
    const QString lockFolder = EngineLockFolder();
    struct Case {
        TConnectionTarget target;
        QString engineText;
        TStoreFront front;
        const char* step;  // a part of the step that helps
    } cases[] = {
        {file, "operating system directive access failed - Permission denied - " + lockFolder + "/",
         TStoreFront::CommandLine, "FIREBIRD_LOCK"},
        {file, "I/O error during \"open\" operation - Error while trying to open file - Permission denied",
         TStoreFront::Window, "読み書きの権限"},
        {file, "I/O error during \"open\" operation - No such file or directory", TStoreFront::Window,
         "DBファイル設定"},
        {file, "I/O error during \"open\" operation - No such file or directory", TStoreFront::CommandLine,
         "quillbox-cli init"},
        {nowhere, "I/O error during \"open\" operation - No such file or directory", TStoreFront::Window,
         "フォルダー /nonexistent/folder がありません"},
        {file, "I/O error during \"read\" operation - File size is less than expected", TStoreFront::Window,
         "使えるデータベースではありません"},
        {server, "Unable to complete network request to host \"db.example\".", TStoreFront::Window, "db.example"},
        {server, "Your user name and password are not defined.", TStoreFront::CommandLine, "パスワード"},
        {file, "something new", TStoreFront::CommandLine, "--db"},
    };
    for (const Case& c : cases) {
        const QString text = StoreOpenFailureText(c.target, c.engineText, c.front);
        EXPECT_TRUE(text.startsWith("データベースに接続できません: " + c.target.connectString())) << text.toStdString();
        EXPECT_TRUE(text.contains(c.engineText)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.step))) << c.step << " / " << text.toStdString();
    }
}
