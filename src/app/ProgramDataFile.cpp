/*
 * Builds two candidate paths from the program folder and returns the first that is a regular file,
 * else the first candidate.
 */
#include "app/ProgramDataFile.h"

#include "core/WorkingFolders.h"

#include <QDir>
#include <QFileInfo>

QString ProgramDataFile(const QString& name)
{
    const QString beside = ProgramFolder() + name;
    const QString shared = QDir::cleanPath(ProgramFolder() + QStringLiteral("../share/quillbox/") + name);
    for (const QString& candidate : {beside, shared})
        if (QFileInfo(candidate).isFile()) return candidate;
    return beside;
}
