#include "store/DBSetCommand.h"

#include "core/Delay.h"
#include "core/Dialogs.h"
#include "core/SettingsFields.h"
#include "core/StartupRules.h"
#include "store/MissingStore.h"
#include "store/StoreHost.h"
#include "store/StoreOpenAdvice.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

// A file that exists but cannot be opened counts as NotRegistered, so a caller cannot tell it from
// one without the entry.
TServicesState ReadServicesState(const QString& servicesPath)
{
    QFile f(servicesPath);
    if (!f.exists()) return TServicesState::Missing;
    if (!f.open(QIODevice::ReadOnly)) return TServicesState::NotRegistered;
    while (!f.atEnd())
        if (f.readLine().toLower().contains("gds_db")) return TServicesState::Registered;
    return TServicesState::NotRegistered;
}

TRegisterPortResult RegisterServicePort(const QString& servicesPath)
{
    if (!QFileInfo::exists(servicesPath)) return TRegisterPortResult::NoFile;
    if (ReadServicesState(servicesPath) == TServicesState::Registered) return TRegisterPortResult::AlreadyRegistered;
    QFile f(servicesPath);
    if (!f.open(QIODevice::ReadWrite | QIODevice::Append)) return TRegisterPortResult::NotWritable;
    // The entry on a line of its own, with the platform's line end, even
    // when the file's last line has none.
    QByteArray line = kGdsDbEntry.toLatin1() + '\n';
    if (f.size() > 0) {
        QFile r(servicesPath);
        if (r.open(QIODevice::ReadOnly) && r.seek(r.size() - 1) && r.read(1) != "\n") line.prepend('\n');
    }
    // The flush brings a write error out here instead of at close. Reading the file again
    // afterwards means Registered is reported when the entry is really found in it.
    if (f.write(line) != line.size() || !f.flush()) return TRegisterPortResult::NotWritable;
    f.close();
    return ReadServicesState(servicesPath) == TServicesState::Registered ? TRegisterPortResult::Registered
                                                                         : TRegisterPortResult::NotWritable;
}

// Compares major first, then minor. With engine "5.0.1" the own structure is 13.1, so 12.0 is
// upgradable and 13.1 is not; with "3.0.11" a 12.0 file is current. An empty or unreadable version
// gives engine 0 and the answer false.
bool OdsIsUpgradable(const TOdsVersion& ods, const QString& engineVersion)
{
    if (ods.major == 13 && ods.minor == 0) return true;
    // The structure each engine writes: 3 -> 12.0, 4 -> 13.0, 5 -> 13.1.
    const int engine = engineVersion.section(QLatin1Char('.'), 0, 0).toInt();
    TOdsVersion own;
    if (engine == 3) own = {12, 0};
    else if (engine == 4) own = {13, 0};
    else if (engine >= 5) own = {13, 1};
    else return false;
    return ods.major > 0 && (ods.major < own.major || (ods.major == own.major && ods.minor < own.minor));
}

TDBSetCommand::TDatabaseInfo TDBSetCommand::ReadDatabaseInfo(QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select MON$DATABASE_NAME, MON$ODS_MAJOR, MON$ODS_MINOR,"
                               " rdb$get_context('SYSTEM', 'ENGINE_VERSION') from MON$DATABASE")) ||
        !q.next())
        throw std::runtime_error(q.lastError().text().toStdString());
    return {q.value(0).toString(), {q.value(1).toInt(), q.value(2).toInt()}, q.value(3).toString()};
}

// Four references are kept, so store, host, dialogs and settings must outlive this object.
TDBSetCommand::TDBSetCommand(TDm_Ldb& store, IStoreHost& host, Dialogs& dialogs, TSettingsFields& settings,
                             TDBSetLock lock)
    : FStore(store), FHost(host), FDialogs(dialogs), FSettings(settings), FLock(lock),
      FSavedHost(settings.Ldb_Host1), FSavedPath(settings.Ldb_Path1)
{
}

void TDBSetCommand::enableConnect(bool on) { FHost.setCommandEnabled(QStringLiteral("DBConnect"), on); }

void TDBSetCommand::askUpgrade()
{
    QSqlDatabase db = FStore.connection();
    const TDatabaseInfo info = FInfoReader ? FInfoReader(db) : ReadDatabaseInfo(db);
    if (!OdsIsUpgradable(info.ods, info.engineVersion)) return;
    const QString question = QStringLiteral("【データベース名】：\r\n") + info.name.trimmed() +
                             QStringLiteral("\r\nFirebird 5.0 バージョンに更新しますか?");
    if (FDialogs.question(question, Dialogs::Answer::Yes) != Dialogs::Answer::Yes) return;
    // gfix works on the file from a process of its own and needs the database to itself, so the
    // store lets go first. It is opened again below even when gfix refused, but after an exception
    // it stays closed and switchTarget makes the next attempt.
    FStore.close();
    enableConnect(false);
    try {
        FStore.UpgradeOnDiskStructure();
    } catch (const std::exception&) {
        FDialogs.error(QStringLiteral("FBComvert Command ERROR"));
        throw;
    }
    // gfix that ran and refused is not an upgrade: say so rather than done.
    if (FStore.lastGfixExitCode() != 0)
        FDialogs.error(QStringLiteral("データベースを更新できませんでした\r\n") + FStore.lastGfixOutput().trimmed());
    else
        FDialogs.information(QStringLiteral("更新完了しました"));
    FStore.open();
    enableConnect(true);
}

bool TDBSetCommand::switchTarget(bool create)
{
    try {
        FStore.close();
    } catch (...) {
    }
    enableConnect(false);
    std::exception_ptr targetError;
    try {
        FStore.SetConnectionTarget();
    } catch (...) {
        targetError = std::current_exception();
    }
    QString why;
    bool unanswered = false;
    try {
        FStore.open(create);
        enableConnect(true);
        askUpgrade();
    } catch (const TServerSilentError& e) {
        // A server that did not answer (or a wait the user stopped) is not
        // asked again at once.
        why = QString::fromUtf8(e.what());
        unanswered = true;
        FHost.setWindowTitle(kAppTitle);
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
        FHost.setWindowTitle(kAppTitle);
    } catch (...) {
        FHost.setWindowTitle(kAppTitle);
    }
    if (!FStore.connected()) {
        try {
            if (unanswered) throw TServerSilentError(why.toStdString());
            FStore.open();
            Delay(300);
            enableConnect(true);
        } catch (const std::exception& e) {
            // The first failure names the cause (a store that could not be
            // made); the engine's text and the step that helps go with it.
            if (why.isEmpty()) why = QString::fromUtf8(e.what());
            FHost.setWindowTitle(QStringLiteral("Mail DB"));
            enableConnect(false);
            FDialogs.error(QStringLiteral("Mail LDBに接続できません\r\n") + why.trimmed() + QStringLiteral("\r\n") +
                           StoreOpenAdvice(FStore.target(), why, TStoreFront::Window));
            return false;
        }
    }
    if (targetError) {
        try {
            std::rethrow_exception(targetError);
        } catch (const std::exception& e) {
            FDialogs.error(QString::fromStdString(e.what()));
        }
        return false;
    }
    return true;
}

// Moves the lock from the saved path to the new one, and undoes the whole change when the new one
// is taken. It does nothing unless the program started with an empty host and has a lock object.
void TDBSetCommand::lockStep(QString* host, QString* path)
{
    if (!FLock.embFlg || !FLock.lock) return;
    TSemaforeLock& lock = *FLock.lock;
    // Only a lock file this program holds is deleted: another program's
    // lock on the old database is left alone.
    if (QFileInfo::exists(TSemaforeLock::pathFor(FSavedPath))) lock.release(true);
    bool held = lock.acquire(FSettings.Ldb_Path1);
    if (FLock.semaforeFlg) *FLock.semaforeFlg = held;
    if (held) return;

    FDialogs.information(QStringLiteral("他のアクセスがあります、設定をもどします"));
    // Settings and the caller's strings go back together, so the dialog shows what is in force.
    FSettings.Ldb_Host1 = *host = FSavedHost;
    FSettings.Ldb_Path1 = *path = FSavedPath;
    // The old lock may have been released above, so it has to be won again, and the flag records
    // whether that worked.
    held = lock.acquire(FSavedPath);
    if (FLock.semaforeFlg) *FLock.semaforeFlg = held;
    // The connection and the title follow the settings back, so the window
    // never names a database it does not hold.
    try {
        FStore.close();
    } catch (...) {
    }
    FStore.SetConnectionTarget();
    try {
        FStore.open();
        enableConnect(true);
    } catch (...) {
        enableConnect(false);
    }
}

bool TDBSetCommand::ok(QString* host, QString* path)
{
    if (*host != FSettings.Ldb_Host1 || *path != FSettings.Ldb_Path1) {
        // A file that is not there yet is made, with its tables, only when
        // the user says so; asked before the current store is let go, so a
        // No changes nothing.
        const TConnectionTarget next = ConnectionTargetFor(*host, *path);
        // Tested for embedded targets alone, because a server's path need not be visible from this
        // machine.
        const bool missing = next.embedded && !path->trimmed().isEmpty() && !QFileInfo::exists(*path);
        if (missing && FDialogs.question(MissingStoreQuestion(*path), Dialogs::Answer::No) != Dialogs::Answer::Yes)
            return false;
        FSettings.Ldb_Host1 = *host;
        FSettings.Ldb_Path1 = *path;
        // switchTarget has shown its error by now. The dialog closes, and the lock is not moved to
        // a database that was not properly reached.
        if (!switchTarget(missing)) return true;
    }
    lockStep(host, path);
    return true;
}

// A store that is still connected needs no reopening. A failed reopen ends in a message and a
// disabled command, not in an exception to the dialog.
void TDBSetCommand::cancel(QString* host, QString* path)
{
    FSettings.Ldb_Host1 = *host = FSavedHost;
    FSettings.Ldb_Path1 = *path = FSavedPath;
    if (FStore.connected()) return;
    try {
        FStore.open();
        Delay(300);
        enableConnect(true);
    } catch (...) {
        FDialogs.error(QStringLiteral("ＤＢサーバーに接続できません。ＤＢサーバーが停止している可能性があります"));
        enableConnect(false);
    }
}
