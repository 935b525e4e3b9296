/*
 * Turns the command line into a theme choice or help request plus files to open, scales a few
 * pixel sizes by dpi, and holds the lock beside the database file. The parsers and the scaling are
 * pure functions of their input. The lock keeps state: its handle is negative until both open and
 * flock have succeeded, and release depends on that.
 */
#include "core/StartupRules.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TStartupArgument ParseStartupArgument(const QString& arg)
{
    TStartupArgument r;
    if (arg.contains(QStringLiteral("help"), Qt::CaseInsensitive)) {
        r.help = true;
        return r;
    }
    bool ok = false;
    // Read as 64-bit, so a number too large for int still parses and is then out of range: 7 and
    // 5000000000 both give theme 0, not 3.
    const qlonglong n = arg.trimmed().toLongLong(&ok, 10);
    if (!ok) return r;
    r.themeGiven = true;
    r.theme = (n < 0 || n > 3) ? 0 : static_cast<int>(n);
    return r;
}

TCommandLine ParseCommandLine(const QStringList& args)
{
    TCommandLine line;
    for (int i = 0; i < args.size(); ++i) {
        const QFileInfo info(args[i]);
        if (i == 0 && !info.isFile()) {
            const TStartupArgument arg = ParseStartupArgument(args[i]);
            if (arg.help || arg.themeGiven) {
                line.argument = arg;
                continue;
            }
        }
        if (!args[i].isEmpty()) line.files << info.absoluteFilePath();
    }
    return line;
}

TDpiSizes DpiSizes(int dpi)
{
    // nearbyint rounds halves to the even neighbour in the default mode.
    auto scaled = [dpi](int v) { return static_cast<int>(std::nearbyint(dpi * v / 96.0)); };
    TDpiSizes s;
    s.statusPanel0 = scaled(140);
    // At 120 dpi this is 50 * 120 / 96 = 62.5, which rounds to the even 62.
    s.statusPanel1 = scaled(50);
    s.splitterHeight = scaled(5);
    using P = TDpiSizes::Pictures;
    s.toolBar = dpi >= 192 ? P::Large : dpi > 120 ? P::Medium : P::Small;
    s.browserBar = dpi > 120 ? P::Medium : P::Small;
    return s;
}

QString TSemaforeLock::pathFor(const QString& databaseFile)
{
    return QFileInfo(databaseFile).absolutePath() + QStringLiteral("/Semafore");
}

bool TSemaforeLock::acquire(const QString& databaseFile)
{
    // Drops a lock held from an earlier call, so its handle is not lost when FHandle is
    // overwritten.
    release(false);
    FPath = pathFor(databaseFile);
    const int fd = ::open(QFile::encodeName(FPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    FHandle = fd;
    return true;
}

void TSemaforeLock::release(bool removeFile)
{
    if (FHandle < 0) return;
    // Only our own lock file is removed: one held by another user stays.
    if (removeFile) ::unlink(QFile::encodeName(FPath).constData());
    ::close(FHandle);
    FHandle = -1;
}
