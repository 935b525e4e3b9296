#include "backup/StoreBackupLock.h"

#include "store/DmLdb.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QAtomicInt gLockSerial;

QString CanonicalFile(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

bool SameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
} // namespace

bool IsThisMachine(const QString& host)
{
    const QString h = host.trimmed().toLower();
    return h.startsWith(QStringLiteral("127.")) || h == QStringLiteral("::1") || h == QStringLiteral("[::1]") ||
           h == QStringLiteral("localhost") || h == QSysInfo::machineHostName().toLower();
}

TStoreBackupLock::TStoreBackupLock(TDm_Ldb& store, QString user, QString role)
    : FStore(store), FUser(std::move(user)), FRole(std::move(role)),
      FConnectionName(QStringLiteral("quillbox-backup-lock-%1").arg(gLockSerial.fetchAndAddRelaxed(1)))
{
}

TStoreBackupLock::~TStoreBackupLock()
{
    QString ignored;
    endBackup(&ignored);
}

bool TStoreBackupLock::holds(const QString& path)
{
    // During a run (perhaps on its worker thread) the target it was given.
    const TConnectionTarget& target = FPrepared ? FTarget : FStore.target();
    if (target.path.trimmed().isEmpty()) return false;
    if (!target.embedded && !IsThisMachine(target.host)) return false;
    if (!QFileInfo(path).isFile()) return false;
    // The same file by any name: a hard link is no other database.
    return SameFile(path, target.path) || CanonicalFile(path) == CanonicalFile(target.path);
}

void TStoreBackupLock::prepare()
{
    FTarget = FStore.target();
    FLogin = FStore.sessionLogin();
    FPrepared = true;
}

bool TStoreBackupLock::attach(QString* reason)
{
    if (!FPrepared) prepare();
    FFields.Ldb_Host1 = FTarget.embedded ? QString() : FTarget.host;
    FFields.Ldb_Path1 = FTarget.path;
    try {
        FAttachment = std::make_unique<TDm_Ldb>(FFields, FHost, FNoDialogs);
        FAttachment->setDatabaseUser(FUser);
        FAttachment->setDatabaseRole(FRole);
        // Off the main thread nobody is asked: the session has logged in
        // already, and its login is used.
        FAttachment->setMayAskPassword(QCoreApplication::instance() &&
                                        QThread::currentThread() == QCoreApplication::instance()->thread());
        FAttachment->SetConnectionTarget();
        FAttachment->useLogin(FLogin);
        FAttachment->openOwnAttachment(FConnectionName);
    } catch (const std::exception& e) {
        *reason = QString::fromStdString(e.what());
        FAttachment.reset();
        return false;
    }
    return true;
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
    FAttachment.reset();
}

bool TStoreBackupLock::markAndCheck(QString* reason, bool* stale)
{
    QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
    // Every statement runs in a transaction of its own, so each reading of
    // the monitoring tables is a fresh one.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString marker = QStringLiteral("%1 %2").arg(QSysInfo::machineHostName()).arg(QCoreApplication::applicationPid());
    q.prepare(QStringLiteral("select rdb$set_context('USER_SESSION', '%1', ?) from rdb$database").arg(kBackupMarker));
    q.addBindValue(marker);
    // The state is read after the marker is set and before the others are
    // looked for: a backup of ours that set the state had set its marker first.
    if (!q.exec() || !q.next() || !q.exec(QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE")) || !q.next()) {
        *reason = q.lastError().text();
        return false;
    }
    if (q.value(0).toInt() == 0) return true;
    if (!q.exec(QStringLiteral("select count(*) from MON$CONTEXT_VARIABLES where MON$VARIABLE_NAME = '%1' "
                               "and MON$ATTACHMENT_ID <> current_connection")
                    .arg(kBackupMarker)) ||
        !q.next()) {
        *reason = q.lastError().text();
        return false;
    }
    if (q.value(0).toInt() > 0) {
        *reason = QStringLiteral("別のバックアップが実行中です");
        return false;
    }
    *stale = true;
    return true;
}

bool TStoreBackupLock::beginBackup(QString* reason, QString* note)
{
    if (!attach(reason)) return false;
    bool stale = false;
    bool ok = markAndCheck(reason, &stale);
    if (ok && stale) {
        // Left by a backup that did not end (killed, or its machine went
        // down): new mail goes into the delta file until it is ended.
        ok = run(QStringLiteral("ALTER DATABASE END BACKUP"), reason);
        if (ok) *note = QStringLiteral("中断されたバックアップが残したバックアップ状態を終了しました");
        else *reason = QStringLiteral("中断されたバックアップのバックアップ状態を終了できません (%1)").arg(*reason);
    }
    // Outside a transaction of its own Qt commits the statement, and only a
    // committed BEGIN BACKUP freezes the file.
    if (ok && run(QStringLiteral("ALTER DATABASE BEGIN BACKUP"), reason)) return true;
    detach();
    return false;
}

bool TStoreBackupLock::endBackup(QString* reason)
{
    if (!FAttachment) return true;
    const bool ok = run(QStringLiteral("ALTER DATABASE END BACKUP"), reason);
    detach();
    return ok;
}

bool TStoreBackupLock::fixUpCopy(const QString& path, QString* reason)
{
    // nbackup works on the file itself: no server, no login. The run may be
    // on a worker thread, which has no event loop to keep going meanwhile.
    QProcess proc;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(FNbackup.trimmed(), {QStringLiteral("-F"), path});
    if (!proc.waitForStarted()) {
        *reason = QStringLiteral("%1: %2").arg(FNbackup, proc.errorString());
        return false;
    }
    proc.waitForFinished(-1);
    if (proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0) return true;
    *reason = QString::fromLocal8Bit(proc.readAll()).trimmed();
    if (reason->isEmpty()) *reason = QStringLiteral("%1 -F: exit %2").arg(FNbackup).arg(proc.exitCode());
    return false;
}
