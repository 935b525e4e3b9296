// Files given to a second start reach the running window.
#include "WindowTestSupport.h"

#include "app/SingleInstance.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(CommandLineFiles, ASecondStartHandsItsFilesToTheRunningWindow)
{
    TTestWindow win;
    // This test plays the running instance; the real program is the second start.
    const QString runtime = win.path("run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qputenv("QUILLBOX_INSTANCE_NAME", QStringLiteral("quillbox-files-%1").arg(::getpid()).toLocal8Bit());
    TSingleInstance running;
    ASSERT_TRUE(running.registerMarker());
    QStringList handed;
    QObject::connect(&running, &TSingleInstance::filesHandedOver, win.w.get(), [&](const QStringList& files) {
        handed = files;
        win.w->OpenMessageFiles(files);
    });

    // A name with a blank and Japanese, given relative to the second start's folder.
    QDir().mkpath(win.path("mail"));
    const QString message = win.path("mail/お知らせ 1.eml");
    ASSERT_TRUE(QFile::copy(QUILLBOX_CORPUS_DIR "/eml/shirasagi_shirasagi/mail_page/basic/UTF-8.eml", message));

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", win.path("data"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(win.path("mail"));
    second.start(QUILLBOX_BIN_DIR "/quillbox", {"お知らせ 1.eml"});
    ASSERT_TRUE(second.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (handed.isEmpty() && waited.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        second.waitForFinished(10);
    }
    // The wait inside the loop may already have seen the end; a second wait would then say false.
    if (second.state() != QProcess::NotRunning) {
        ASSERT_TRUE(second.waitForFinished(10000));
    }
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_EQ(handed, QStringList{message});
    EXPECT_EQ(win.w->viewer().headerBox(7)->text(), "UTF-8");  // its subject
    EXPECT_TRUE(win.w->command("DBUpdate")->isEnabled());
    running.release();
}
