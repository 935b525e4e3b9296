// Registers message files through "メールを開く" in batch mode, as a user
// would, into a fresh embedded store, and prints the time taken.
//   intake_bench FILE...
// Prints: files, seconds, the seconds of the prescribed waits (100 ms after
// each listed attachment, 100 ms before a web view is made and the wait for
// it to come up with its page), and the time and messages per second
// without them.
#include "WindowTestSupport.h"

#include <QAction>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QStringList files;
    for (int i = 1; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);

    TTestWindow window;  // its working folder and store live in a temporary folder
    TFrmQlbx& w = *window.w;
    TScriptedDialogs& dialogs = window.dialogs;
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
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double waits = w.PrescribedWaitNs / 1e9;
    std::printf("%lld files, %d registered, %.2f s; prescribed waits %.2f s (%d attachment pauses); "
                "%.2f s and %.1f messages/s without them\n",
                static_cast<long long>(files.size()), registered, seconds, waits, attachments, seconds - waits,
                registered / std::max(0.001, seconds - waits));
    std::printf("status: %s\n", qPrintable(w.statusText()));
    return 0;
}
