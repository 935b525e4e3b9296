// Quillbox: start-up with a single instance, splash, main window, shutdown.
#include "core/Delay.h"
#include "core/EngineLockFolder.h"
#include "app/QtDialogs.h"
#include "app/HtmlView.h"
#include "app/QlbxMain.h"
#include "app/SignalClose.h"
#include "app/DesktopFont.h"
#include "app/GuardedApplication.h"
#include "app/SingleInstance.h"
#include "core/ListFile.h"
#include "app/splush_Frm.h"

#include <QApplication>
#include <QDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QTranslator>

namespace {
// Titles a second start looks for: the plain title, then the one the running
// window published.
QStringList TitlesToLookFor()
{
    QStringList titles{kAppTitle};
    const QString folder = LocateWorkingFolder(TFolderCandidates::fromEnvironment());
    QStringList lines;
    if (LoadListFile(PathJoin(folder, kFormTitleFile), &lines)) {
        const QString published = lines.join('\n').trimmed();
        if (!published.isEmpty()) titles << published;
    }
    return titles;
}
} // namespace

int main(int argc, char** argv)
{
    // Before anything starts a thread or the database client.
    UseOwnEngineLockFolder();
    RegisterHtmlViewSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TGuardedApplication app(argc, argv);
    QApplication::setApplicationName(ExecutableBaseName());
    // No display name: Qt would add it to every window title, and the title
    // is exactly the one the program sets.
    ApplyDesktopLook();
    // The interface is Japanese, Qt's own dialogs too (はい/いいえ, the file dialog).
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    TQtDialogs dialogs;
    app.setErrorReport(&dialogs);
    const TCommandLine commandLine = ParseCommandLine(QApplication::arguments().mid(1));
    TSingleInstance instance;
    bool handedOver = false;
    if (!instance.claim(TitlesToLookFor(), &handedOver, commandLine.files)) {
        if (handedOver) return 0;
        dialogs.error(QStringLiteral("プログラムを起動できません。"));
        return 1;
    }

    const TStartupArgument arg = commandLine.argument;
    if (arg.help) {
        // Nothing is read or written in a run that only shows the usage.
        dialogs.information(kUsageText);
        return 0;
    }

    const TFolderCandidates folders = TFolderCandidates::fromEnvironment();
    auto* splash = new TFrmSplush(SettingsFilePath(LocateWorkingFolder(folders)));
    splash->show();
    if (!splash->loadPicture())
        dialogs.error(QStringLiteral("Quillbox.jpg を読み込めません"));
    QApplication::processEvents();

    TFrmQlbx window(arg, folders);
    QObject::connect(&instance, &TSingleInstance::activationRequested, &window, &TFrmQlbx::ActivateFromSecondStart);
    // Queued: the files are read from the event loop, not inside the socket's handler.
    QObject::connect(&instance, &TSingleInstance::filesHandedOver, &window, &TFrmQlbx::OpenMessageFiles,
                     Qt::QueuedConnection);
    TSignalClose signalClose;
    QObject::connect(&signalClose, &TSignalClose::closeRequested, &window, [&window] {
        // A box still waiting for an answer (one that says why the store
        // could not be opened, say) would hold the end up: it is dismissed.
        for (int i = 0; i < 16; ++i) {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box) break;
            box->reject();
        }
        window.close();
        QApplication::quit();
    });
    try {
        window.FormCreate();
    } catch (const std::exception& e) {
        Delay(1000);
        delete splash;
        dialogs.error(QString::fromUtf8(e.what()));
        return 1;
    }
    window.show();
    Delay(1000);
    delete splash;
    if (!window.closed() && !commandLine.files.isEmpty()) window.OpenMessageFiles(commandLine.files);

    // A close that came during the splash wait has already run the shutdown.
    const int rc = window.closed() ? 0 : app.exec();
    instance.release();
    if (window.restartRequested()) QProcess::startDetached(QApplication::applicationFilePath(), {});
    return rc;
}
