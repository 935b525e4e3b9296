#include "core/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

bool IsPrivateFolder(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

namespace {
// mkdir with 0700 leaves an existing folder as it is: whoever made it is
// checked afterwards, never trusted for its name.
QString MakePrivate(const QString& path)
{
    ::mkdir(QFile::encodeName(path).constData(), 0700);
    return IsPrivateFolder(path) ? path : QString();
}
} // namespace

QString UserRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (IsPrivateFolder(runtime)) return runtime;
    return MakePrivate(QDir::tempPath() + QStringLiteral("/quillbox-%1").arg(::getuid()));
}

QString PrivateRuntimeSubfolder(const QString& name)
{
    const QString runtime = UserRuntimeFolder();
    return runtime.isEmpty() ? QString() : MakePrivate(runtime + QLatin1Char('/') + name);
}
