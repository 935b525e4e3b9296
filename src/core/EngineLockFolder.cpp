#include "core/EngineLockFolder.h"

#include "core/RuntimeFolder.h"

#include <QFile>

namespace {
const char kVariable[] = "FIREBIRD_LOCK";
}

QString EngineLockFolder()
{
    const QString set = qEnvironmentVariable(kVariable);
    return set.isEmpty() ? QStringLiteral("/tmp/firebird") : set;
}

QString UseOwnEngineLockFolder()
{
    if (qEnvironmentVariableIsEmpty(kVariable)) {
        // Without a private folder the engine's default stays, and a refused
        // open says where it looked.
        const QString own = PrivateRuntimeSubfolder(QStringLiteral("firebird"));
        if (!own.isEmpty()) qputenv(kVariable, QFile::encodeName(own));
    }
    return EngineLockFolder();
}
