/*
 * Finds the mail program's file and replaces the current process with it, passing argv on
 * untouched. Control comes back to the caller only on failure, with the reason on stderr.
 */
#include "cli/MailProgram.h"

#include "cli/Printer.h"
#include "cli/CliContext.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
const char kMailProgram[] = "quillbox-cli-mail";

// Beside quillbox-cli in the build tree, under libexec where it is
// installed.
QString MailProgramPath()
{
    const QString dir = QCoreApplication::applicationDirPath();
    // The first candidate that is an executable regular file wins, so a copy in the same folder
    // goes before the installed one.
    for (const QString& candidate : {dir + QLatin1Char('/') + QLatin1String(kMailProgram),
                                     dir + QStringLiteral("/../libexec/quillbox/") + QLatin1String(kMailProgram)}) {
        const QFileInfo f(candidate);
        if (f.isFile() && f.isExecutable()) return f.absoluteFilePath();
    }
    return {};
}
} // namespace

int RunInMailProgram(char** argv)
{
    const QString path = MailProgramPath();
    if (path.isEmpty()) {
        Err(QStringLiteral("quillbox-cli: %1 is not installed beside this program").arg(QLatin1String(kMailProgram)));
        return kExitFailed;
    }
    // The settings folder beside the program is quillbox-cli's, wherever
    // the other file lies.
    if (qEnvironmentVariableIsEmpty("QUILLBOX_PROGRAM_DIR"))
        qputenv("QUILLBOX_PROGRAM_DIR", QFile::encodeName(QCoreApplication::applicationDirPath()));
    // exec discards whatever stdio still holds in memory, so buffered output has to be written
    // first. The environment, with the variable set above, is carried over.
    TPrinter::flush();
    const QByteArray file = QFile::encodeName(path);
    ::execv(file.constData(), argv);
    // Reached only when execv failed, as a successful call does not return.
    Err(QStringLiteral("quillbox-cli: cannot start %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    return kExitFailed;
}
