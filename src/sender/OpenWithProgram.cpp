#include "sender/OpenWithProgram.h"

#include "core/Delay.h"
#include "core/Dialogs.h"

#include <QProcess>
#include <signal.h>

bool OpenWithDefaultProgram(const QString& path, const QString& editorCommand, Dialogs& dialogs,
                            const std::function<bool()>& closing)
{
    QStringList args = QProcess::splitCommand(editorCommand);
    const QString program = args.isEmpty() ? QStringLiteral("xdg-open") : args.takeFirst();
    args << path;
    // Detached, so that closing the program never takes the user's editor with it.
    qint64 pid = 0;
    if (!QProcess::startDetached(program, args, QString(), &pid) || pid <= 0) {
        dialogs.error(kCannotStartProgram);
        return false;
    }
    // xdg-open returns at once when the file went to a program already running.
    while (::kill(pid_t(pid), 0) == 0) {
        if (closing && closing()) break;
        Delay(200);
    }
    return true;
}
