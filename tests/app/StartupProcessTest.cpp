// The real program, started the way a user starts it.
#include "core/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>
#include <functional>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
struct Program {
    QTemporaryDir dir;
    QString marker = QStringLiteral("quillbox-test-%1").arg(::getpid());
    QString personal = dir.filePath("data/Kestrova/QuillboxDB");
    QString runtime = dir.filePath("run");

    explicit Program(bool makePersonal = true)
    {
        if (makePersonal) QDir().mkpath(personal);
        // The program's folder with its splash picture and no settings, as installed.
        QDir().mkpath(dir.filePath("prog"));
        QFile::copy(QUILLBOX_BIN_DIR "/Quillbox.jpg", dir.filePath("prog/Quillbox.jpg"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("XDG_DATA_HOME", dir.filePath("data"));
        e.insert("QUILLBOX_SHARED_DIR", dir.filePath("shared"));
        e.insert("QUILLBOX_INSTANCE_NAME", marker);
        e.insert("XDG_RUNTIME_DIR", runtime);
        e.insert("QUILLBOX_PROGRAM_DIR", dir.filePath("prog"));
        e.insert("QT_QPA_PLATFORM", "offscreen");
        return e;
    }
    QString markerPath() const { return runtime + "/" + marker; }

    void start(QProcess& p) const
    {
        p.setProcessEnvironment(env());
        p.setProgram(QUILLBOX_BIN_DIR "/quillbox");
        p.start();
        ASSERT_TRUE(p.waitForStarted());
    }
    bool waitFor(const std::function<bool()>& ok, int ms = 15000) const
    {
        for (int waited = 0; waited < ms; waited += 50) {
            if (ok()) return true;
            QThread::msleep(50);
        }
        return ok();
    }
};
} // namespace

TEST(Startup, SecondStartEndsAndTheFirstClosesCleanly)
{
    Program prog;
    QProcess first;
    prog.start(first);
    ASSERT_TRUE(prog.waitFor([&] { return QFileInfo::exists(prog.personal + "/$FormTitle.txt"); }));
    EXPECT_TRUE(QFileInfo::exists(prog.markerPath()));
    EXPECT_TRUE(QFileInfo(prog.personal + "/mail_dat").isDir());

    QProcess second;
    prog.start(second);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(QFileInfo::exists(prog.markerPath()));  // still the first one's

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(prog.markerPath()));
    EXPECT_FALSE(QFileInfo::exists(prog.personal + "/mail_dat"));
    EXPECT_EQ(TIniFile(prog.personal + "/quillbox.ini").readString("Condition", "Reconnect", {}), "1");
}

TEST(Startup, OfTwoStartsAtTheSameMomentExactlyOneRuns)
{
    Program prog;
    QProcess a, b;
    prog.start(a);
    prog.start(b);
    // One hands over to the other and ends; the other runs on.
    ASSERT_TRUE(prog.waitFor([&] {
        a.waitForFinished(25);  // lets QProcess notice an end
        b.waitForFinished(25);
        return a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning;
    }));
    QProcess& ended = a.state() == QProcess::NotRunning ? a : b;
    QProcess& running = &ended == &a ? b : a;
    EXPECT_EQ(ended.exitCode(), 0);
    ASSERT_TRUE(prog.waitFor([&] { return QFileInfo::exists(prog.personal + "/$FormTitle.txt"); }));
    EXPECT_FALSE(running.waitForFinished(500));
    EXPECT_EQ(running.state(), QProcess::Running);
    EXPECT_TRUE(QFileInfo::exists(prog.markerPath()));
    ::kill(static_cast<pid_t>(running.processId()), SIGTERM);
    ASSERT_TRUE(running.waitForFinished(10000));
    EXPECT_FALSE(QFileInfo::exists(prog.markerPath()));
}

TEST(Startup, AFirstStartWithNoWorkingFolderMakesThePersonalOne)
{
    Program prog(/*makePersonal=*/false);
    QProcess first;
    prog.start(first);
    // The store is made under a temporary name and renamed once it has its tables.
    EXPECT_TRUE(prog.waitFor([&] { return QFileInfo::exists(prog.personal + "/QuillboxDB.fdb"); }));
    EXPECT_FALSE(QFileInfo::exists(prog.dir.filePath("prog/config")));
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_TRUE(QFileInfo::exists(prog.personal + "/quillbox.ini"));
}

TEST(Startup, StaleMarkerFromACrashedRunIsReplaced)
{
    Program prog;
    // A socket file nobody listens on, as a killed run leaves behind.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(prog.markerPath());
    std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(prog.markerPath()));

    QProcess first;
    prog.start(first);
    ASSERT_TRUE(prog.waitFor([&] { return QFileInfo::exists(prog.personal + "/mail_dat"); }));
    EXPECT_EQ(first.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(prog.markerPath()));
}

// A restart (a new theme) starts the new program while the old one is still
// on its way out: the new one waits for the store and comes up connected.
TEST(Startup, AStartWhileTheStoreIsStillHeldWaitsForItAndConnects)
{
    Program prog;
    const QString title = prog.personal + "/$FormTitle.txt";
    auto titleText = [&] {
        QFile f(title);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    QProcess old;
    prog.start(old);
    ASSERT_TRUE(prog.waitFor([&] { return titleText().contains("QuillboxDB.fdb"); })) << titleText().toStdString();

    QFile::remove(title);
    QProcess next;
    QProcessEnvironment env = prog.env();
    env.insert("QUILLBOX_INSTANCE_NAME", prog.marker + "-next");  // not handed over to the old one
    next.setProcessEnvironment(env);
    next.start(QUILLBOX_BIN_DIR "/quillbox", QStringList{});
    ASSERT_TRUE(next.waitForStarted());
    // The new one is trying the held store when the old one lets it go.
    ASSERT_TRUE(prog.waitFor([&] { return QFileInfo::exists(title); }));
    QThread::msleep(1000);
    ::kill(static_cast<pid_t>(old.processId()), SIGTERM);
    ASSERT_TRUE(old.waitForFinished(10000));

    EXPECT_TRUE(prog.waitFor([&] { return titleText().contains("QuillboxDB.fdb"); })) << titleText().toStdString();
    ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
    if (!next.waitForFinished(10000)) next.kill();
    next.waitForFinished();
}

TEST(Startup, HelpShowsTheUsageAndTouchesNothing)
{
    Program prog;
    QProcess p;
    p.setProcessEnvironment(prog.env());
    p.start(QUILLBOX_BIN_DIR "/quillbox", {"help"});
    ASSERT_TRUE(p.waitForStarted());
    // The usage box waits for the user; nothing may have been written meanwhile.
    QThread::msleep(1500);
    EXPECT_FALSE(QFileInfo::exists(prog.personal + "/mail_dat"));
    EXPECT_FALSE(QFileInfo::exists(prog.personal + "/quillbox.ini"));
    p.kill();
    p.waitForFinished();
}
