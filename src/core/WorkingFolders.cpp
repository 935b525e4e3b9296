/*
 * Chooses the folder that holds the settings, creates it on request and removes folder trees.
 * Candidates are collected from the environment first, and the choice among them then looks at the
 * disk without changing it. Because the choice may name a folder that does not exist yet, a caller
 * has to create it before writing there.
 */
#include "core/WorkingFolders.h"

#include "core/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {
const char* kVendorProduct = "Kestrova/QuillboxDB";

QString envOr(const char* name, const QString& fallback)
{
    // A variable that is set but empty counts as unset.
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}
} // namespace

QString ProgramFolder()
{
    QString dir = qEnvironmentVariable("QUILLBOX_PROGRAM_DIR");
    // applicationDirPath needs an application object; without one the current directory serves.
    if (dir.isEmpty() && QCoreApplication::instance()) dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty()) dir = QDir::currentPath();
    return dir.endsWith('/') ? dir : dir + '/';
}

TFolderCandidates TFolderCandidates::fromEnvironment()
{
    TFolderCandidates c;
    const QString dataHome = envOr("XDG_DATA_HOME", QDir::homePath() + "/.local/share");
    c.personal = PathJoin(dataHome, kVendorProduct);
    c.shared = envOr("QUILLBOX_SHARED_DIR", PathJoin("/var/lib", kVendorProduct));
    c.programConfig = ProgramFolder() + "config";
    return c;
}

QString PathJoin(const QString& folder, const QString& name)
{
    if (folder.isEmpty()) return name;
    if (folder.endsWith('/')) return folder + name;
    return folder + '/' + name;
}

QString LocateWorkingFolder(const TFolderCandidates& c)
{
    if (!c.personal.isEmpty() && QFileInfo(c.personal).isDir()) return c.personal;
    if (!c.shared.isEmpty() && QFileInfo(c.shared).isDir()) return c.shared;
    // With no personal candidate the program's folder is returned even when it holds no settings
    // file.
    if (c.personal.isEmpty() || QFileInfo::exists(SettingsFilePath(c.programConfig))) return c.programConfig;
    return c.personal;
}

bool EnsureWorkingFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir()) return true;
    if (!QDir().mkpath(folder)) return false;
    // Runs for a newly made folder only; one that already exists keeps its permissions.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

QString SettingsFilePath(const QString& workingFolder)
{
    return PathJoin(workingFolder, ExecutableBaseName() + ".ini");
}

bool RemoveFolderTree(const QString& path, Dialogs& dialogs)
{
    QDir dir(path);
    if (!dir.exists()) return true;
    // Read-only entries cannot be removed until they are writable again.
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.nextFileInfo());
        // Links are skipped because setPermissions follows them and would change a target that may
        // lie outside the tree.
        if (!fi.isSymLink() && !fi.isWritable())
            QFile::setPermissions(fi.filePath(), fi.permissions() | QFileDevice::WriteOwner);
    }
    // The iterator does not yield the top folder itself, which must be writable and searchable
    // before its entries can be deleted.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (dir.removeRecursively()) return true;
    dialogs.error(QStringLiteral("フォルダーが残されています"));
    return false;
}
