#include "backup/StoreBackupLock.h"

#include "core/Delay.h"
#include "store/DmLdb.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

namespace {
QAtomicInt gLockSerial;

QString CanonicalFile(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}
} // namespace

bool IsThisMachine(const QString& host)
{
    const QString h = host.trimmed().toLower();
    return h.startsWith(QStringLiteral("127.")) || h == QStringLiteral("::1") || h == QStringLiteral("[::1]") ||
           h == QStringLiteral("localhost") || h == QSysInfo::machineHostName().toLower();
}

TStoreBackupLock::TStoreBackupLock(TDm_Ldb& store)
    : FStore(store), FConnectionName(QStringLiteral("quillbox-backup-lock-%1").arg(gLockSerial.fetchAndAddRelaxed(1)))
{
}

TStoreBackupLock::~TStoreBackupLock()
{
    QString ignored;
    endBackup(&ignored);
}

bool TStoreBackupLock::holds(const QString& path)
{
    const TConnectionTarget& target = FStore.target();
    if (target.path.trimmed().isEmpty()) return false;
    if (!target.embedded && !IsThisMachine(target.host)) return false;
    return QFileInfo(path).isFile() && CanonicalFile(path) == CanonicalFile(target.path);
}

bool TStoreBackupLock::run(const QString& statement, QString* reason)
{
    QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
    QSqlQuery q(db);
    if (q.exec(statement)) return true;
    *reason = q.lastError().text();
    return false;
}

void TStoreBackupLock::detach()
{
    {
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
}

bool TStoreBackupLock::beginBackup(QString* reason)
{
    try {
        FStore.openOwnAttachment(FConnectionName);
    } catch (const std::exception& e) {
        *reason = QString::fromStdString(e.what());
        return false;
    }
    // Outside a transaction of its own Qt commits the statement, and only a
    // committed BEGIN BACKUP freezes the file.
    if (run(QStringLiteral("ALTER DATABASE BEGIN BACKUP"), reason)) return true;
    detach();
    return false;
}

bool TStoreBackupLock::endBackup(QString* reason)
{
    if (!QSqlDatabase::contains(FConnectionName)) return true;
    const bool ok = run(QStringLiteral("ALTER DATABASE END BACKUP"), reason);
    detach();
    return ok;
}

bool TStoreBackupLock::fixUpCopy(const QString& path, QString* reason)
{
    // nbackup works on the file itself: no server, no login.
    QProcess proc;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    bool ended = false;
    QObject::connect(&proc, &QProcess::finished, [&ended] { ended = true; });
    proc.start(FNbackup.trimmed(), {QStringLiteral("-F"), path});
    if (!proc.waitForStarted()) {
        *reason = QStringLiteral("%1: %2").arg(FNbackup, proc.errorString());
        return false;
    }
    while (!ended) Delay(10);
    if (proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0) return true;
    *reason = QString::fromLocal8Bit(proc.readAll()).trimmed();
    if (reason->isEmpty()) *reason = QStringLiteral("%1 -F: exit %2").arg(FNbackup).arg(proc.exitCode());
    return false;
}
