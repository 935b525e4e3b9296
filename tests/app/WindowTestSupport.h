#pragma once
// A main window for tests: offscreen (or on the test display), with its
// working folder, settings and embedded store in a temporary folder and a
// scripted Dialogs.
#include "app/HtmlView.h"
#include "app/QlbxMain.h"
#include "app/MessageViewer.h"
#include "app/WindowLook.h"
#include "app/SenderPage.h"
#include "app/BackupHost.h"
#include "core/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

// The one QApplication of a test program, with the web view's schemes.
inline void EnsureWindowApp()
{
    static int argc = 1;
    static char name[] = "quillbox-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        RegisterHtmlViewSchemes();
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return new QApplication(argc, argv);
    }();
    (void)app;
}

struct TTestWindow {
    QTemporaryDir dir;
    TFolderCandidates folders{dir.filePath("personal"), dir.filePath("shared"), dir.filePath("config")};
    TScriptedDialogs dialogs;
    std::unique_ptr<TFrmQlbx> w;

    // startUp: run the window's set-up at once.
    explicit TTestWindow(bool startUp = true)
    {
        EnsureWindowApp();
        QDir().mkpath(folders.personal);
        if (startUp) start();
    }
    virtual ~TTestWindow()
    {
        if (w) w->close();
    }
    void start(const TStartupArgument& arg = {})
    {
        w = std::make_unique<TFrmQlbx>(arg, folders, &dialogs);
        w->FormCreate();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    QString settingsFile() const { return folders.personal + "/quillbox.ini"; }
};
