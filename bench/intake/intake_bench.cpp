// Registers message files through "メールを開く" in batch mode, as a user
// would, into a fresh embedded store, and prints the time taken.
//   intake_bench FILE...
// Prints: files, seconds, the seconds of the prescribed waits (100 ms after
// each listed attachment; the wait for the web view to be made and show an
// HTML body), and messages per second without them.
#include "HtmlView.h"
#include "QlbxMain.h"
#include "ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    RegisterHtmlViewSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList files = app.arguments().mid(1);

    QTemporaryDir dir;
    const TFolderCandidates folders{dir.filePath("personal"), dir.filePath("shared"), dir.filePath("config")};
    QDir().mkpath(folders.personal);
    TScriptedDialogs dialogs;
    TFrmQlbx w(TStartupArgument{}, folders, &dialogs);
    w.FormCreate();
    w.show();
    QApplication::processEvents();

    int attachments = 0;
    int registered = 0;
    QObject::connect(w.command("DBUpdate"), &QAction::triggered, [&] {
        attachments += static_cast<int>(w.FMessage.AttachmentsI.size());
        ++registered;
    });
    dialogs.fileAnswers = {files};
    dialogs.answers = {Dialogs::Answer::Yes};  // batch mode
    QElapsedTimer timer;
    timer.start();
    w.MessageOpenExecute();
    const double seconds = timer.elapsed() / 1000.0;
    const double pauses = attachments * 0.1;
    const double webView = w.HtmlWaitMs / 1000.0;
    std::printf("%lld files, %d registered, %.2f s; attachment pauses %.2f s, web view waits %.2f s; "
                "%.1f messages/s without them\n",
                static_cast<long long>(files.size()), registered, seconds, pauses, webView,
                registered / std::max(0.001, seconds - pauses - webView));
    std::printf("status: %s\n", qPrintable(w.statusText()));
    w.close();
    return 0;
}
