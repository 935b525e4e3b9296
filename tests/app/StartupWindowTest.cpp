// The window's start with what the user left behind: a store that cannot be
// opened is said in words, a saved place off the screen is pulled back onto
// it, and a restart lets the store go before the new program opens it.
#include "WindowTestSupport.h"

#include "core/IniFile.h"
#include "store/DmLdb.h"

#include <QAction>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {
struct Fixture : TTestWindow {
    Fixture() : TTestWindow(false) {}
    void seed(const std::function<void(TIniFile&)>& fill)
    {
        TIniFile ini;
        fill(ini);
        ini.save(settingsFile());
    }
};
} // namespace

TEST(StartupWindow, AStoreThatCannotBeOpenedIsSaidWithTheEnginesTextAndTheStep)
{
    Fixture f;
    const QString db = f.write("plain.fdb", "not a database");
    f.seed([&](TIniFile& ini) {
        ini.writeString("MailDB", "Server", "");
        ini.writeString("MailDB", "DBPath", db);
    });
    f.start();
    ASSERT_EQ(f.dialogs.shown.size(), 1) << f.dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(f.dialogs.shown[0].kind, "error");
    const QStringList lines = f.dialogs.shown[0].text.split("\r\n");
    EXPECT_EQ(lines.value(0), "データベースに接続できません: " + db);
    EXPECT_TRUE(lines.value(1).contains("I/O error")) << lines.value(1).toStdString();  // the engine's own words
    EXPECT_TRUE(lines.value(2).contains("DBファイル設定")) << lines.value(2).toStdString();
    EXPECT_EQ(f.w->windowTitle(), "Quillbox管理");
    EXPECT_FALSE(f.w->command("DBConnect")->isEnabled());
}

TEST(StartupWindow, ASavedPlaceOffTheScreenIsPulledBackOntoIt)
{
    Fixture f;
    f.seed([](TIniFile& ini) {
        ini.writeInteger("Window", "Left", 40);
        ini.writeInteger("Window", "Top", -422);
        ini.writeInteger("Window", "Width", 700);
        ini.writeInteger("Window", "Height", 14402);
    });
    f.start();
    f.w->show();
    // No larger than the screen where it can be, and never off it: the
    // window may be wider than a small test screen, as its bars need.
    const QRect screen = f.w->screen()->availableGeometry();
    const QRect at = f.w->frameGeometry();
    const auto shown = [&] {
        return QStringLiteral("%1x%2 on %3x%4 at %5,%6")
            .arg(at.width()).arg(at.height()).arg(screen.width()).arg(screen.height()).arg(at.x()).arg(at.y())
            .toStdString();
    };
    EXPECT_TRUE(screen.contains(at.topLeft())) << shown();
    EXPECT_LE(at.bottom(), screen.bottom()) << shown();
    EXPECT_TRUE(at.width() <= screen.width() || at.left() == screen.left()) << shown();
    // The bars are where the user can reach them.
    for (QWidget* bar : {static_cast<QWidget*>(f.w->menuBar()), static_cast<QWidget*>(f.w->statusBar())}) {
        const QPoint topLeft = bar->mapToGlobal(QPoint(0, 0));
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(screen.contains(topLeft)) << bar->metaObject()->className() << " " << shown();
        EXPECT_LE(topLeft.y() + bar->height() - 1, screen.bottom()) << bar->metaObject()->className();
    }
}

TEST(StartupWindow, ARestartLetsTheStoreGoBeforeTheNewProgramStarts)
{
    Fixture f;
    f.start();
    QCoreApplication::processEvents();  // what the event loop does after a start
    ASSERT_TRUE(f.w->Dm_Ldb->connected());
    const QString db = f.w->Dm_Ldb->target().path;
    f.dialogs.answers = {Dialogs::Answer::Yes};
    f.w->command("Theme2")->trigger();
    ASSERT_TRUE(f.w->restartRequested());
    QCoreApplication::processEvents();
    // The window object is still there, as in the program when it starts
    // the new one: another process can open the file already.
    EXPECT_FALSE(f.w->Dm_Ldb->connected());
    QProcess cli;
    cli.start(QUILLBOX_BIN_DIR "/quillbox-cli", {"list", "--db", db});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
}
