#include "store/DmLdb.h"

#include "core/Delay.h"
#include "core/Dialogs.h"
#include "core/SettingsFields.h"
#include "store/ConnectionHealth.h"
#include "store/MissingStore.h"
#include "store/ServerReach.h"
#include "store/StoreOpenAdvice.h"
#include "store/StoreSchema.h"
#include "store/StoreUpgrade.h"
#include "store/fb/FbTransaction.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <stdexcept>

namespace {
QAtomicInt gConnectionSerial;

std::runtime_error StoreError(const QString& text)
{
    return std::runtime_error(text.toStdString());
}
} // namespace

TDm_Ldb::TDm_Ldb(TSettingsFields& settings, IStoreHost& host, Dialogs& dialogs, QObject* parent)
    : QObject(parent), FSettings(settings), FHost(host), FDialogs(dialogs)
{
    FConnectionName = QStringLiteral("quillbox-store-%1").arg(gConnectionSerial.fetchAndAddRelaxed(1));
    QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), FConnectionName);
    FDTbl1 = new TStoredListModel([this] { return connection(); }, this);
}

TDm_Ldb::~TDm_Ldb()
{
    delete FDTbl1;
    FDTbl1 = nullptr;
    {
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
}

void TDm_Ldb::SetConnectionTarget()
{
    FTarget = ConnectionTargetFor(FSettings.Ldb_Host1, FSettings.Ldb_Path1);
    FHost.setWindowTitle(FTarget.windowTitle());
}

bool TDm_Ldb::connected() const
{
    return QSqlDatabase::database(FConnectionName, false).isOpen();
}

void TDm_Ldb::open(bool createIfMissing)
{
    QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
    if (!db.isValid()) throw StoreError(QStringLiteral("Firebird client (QIBASE) is not available"));
    if (db.isOpen()) {
        if (ConnectionAnswers(db)) return;
        // The old handle is dead (a server restart, a cut network, an
        // attachment shut down): let it go, or every command keeps failing
        // on it until the program restarts. The list's cursor goes first: a
        // transaction left on the old handle would keep it attached.
        if (FDTbl1) FDTbl1->dropCursor();
        db.close();
    }
    attach(db, createIfMissing);
    // A store made by an earlier version gets what this one needs.
    QString upgradeError;
    if (!RunStoreUpgrades(db, &upgradeError)) {
        db.close();
        throw StoreError(QStringLiteral("データベースを更新できませんでした: ") + upgradeError);
    }
    emit storeAttached();
}

QSqlDatabase TDm_Ldb::openOwnAttachment(const QString& name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
    try {
        if (!db.isValid()) throw StoreError(QStringLiteral("Firebird client (QIBASE) is not available"));
        attach(db, false);
    } catch (...) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw;
    }
    return db;
}

void TDm_Ldb::attach(QSqlDatabase& db, bool createIfMissing)
{
    if (FTarget.path.trimmed().isEmpty()) throw StoreError(QStringLiteral("database file is not set"));

    TStoreLogin login;
    if (FTarget.embedded) {
        // In-process access checks no password; a user name only names the attachment.
        login.user = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ISC_USER"));
        if (createIfMissing && !QFileInfo::exists(FTarget.path)) {
            QString error;
            if (!CreateStoreDatabase(FTarget, login, &error)) throw StoreError(error);
        }
    } else if (FTypedLoginTarget == FTarget.connectString() && !FTypedLogin.password.isEmpty()) {
        login = FTypedLogin;
    } else if (!FMayAskPassword && !qEnvironmentVariableIsSet("ISC_PASSWORD")) {
        // Off the interface thread the keyring is not asked either (its
        // answer comes through an event loop that thread does not run): the
        // login given by useLogin() or the environment, or a refusal.
        login.user = FDatabaseUser;
    } else {
        login = ResolveStoreLogin(TLoginKind::Database, FTarget.host, FDatabaseUser);
    }
    db.setDatabaseName(FTarget.connectString());
    QString options = QStringLiteral("ISC_DPB_LC_CTYPE=UTF8");
    if (!FTarget.embedded && !FDatabaseRole.isEmpty()) options += QStringLiteral(";ISC_DPB_SQL_ROLE_NAME=") + FDatabaseRole;
    db.setConnectOptions(options);
    for (;;) {
        // The driver's attach waits for a silent server as long as the client
        // library lets it, and cannot be stopped: the server is reached
        // first, by an attach of our own that also tells a refused login by
        // its code (the driver gives only a text). Off the interface thread
        // no box is shown.
        const TServerReachResult reach =
            ReachServer(FTarget, login, FConnectTimeout, FMayAskPassword ? &FDialogs : nullptr);
        if (reach.reach != TServerReach::Answered) throw TServerSilentError(reach.why.toStdString());
        if (IsLoginRefused(reach.codes)) {
            if (!FMayAskPassword || !askPassword(login)) throw StoreError(reach.engineText);
            continue;
        }
        db.setUserName(login.user);
        db.setPassword(login.password);
        const bool ok = db.open();
        db.setPassword(QString());  // not kept in the driver beyond the attachment
        if (ok) {
            FSessionLogin = FTarget.embedded ? TStoreLogin{} : login;
            return;
        }
        throw StoreError(db.lastError().text());
    }
}

bool TDm_Ldb::askPassword(TStoreLogin& login)
{
    QString password;
    bool save = false;
    if (!FDialogs.askPassword(login.user, FTarget.connectString(), &password, &save)) return false;
    login.password = password;
    FTypedLogin = login;
    FTypedLoginTarget = FTarget.connectString();
    if (save) {
        QString error;
        // The keyring is a convenience: the login goes on without it.
        if (!StoreCredential(CredentialKey(TLoginKind::Database, FTarget.host, login.user), password, &error))
            FDialogs.error(QStringLiteral("パスワードをキーリングに保存できませんでした。\r\n") + error);
    }
    return true;
}

void TDm_Ldb::close()
{
    if (FDTbl1) FDTbl1->close();
    QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
    if (db.isOpen()) db.close();
}

QSqlDatabase TDm_Ldb::connection()
{
    open();
    return QSqlDatabase::database(FConnectionName, false);
}

isc_db_handle TDm_Ldb::attachment()
{
    const isc_db_handle handle = FbAttachment(connection());
    if (!handle) throw StoreError(QStringLiteral("the database connection has no handle"));
    return handle;
}

void TDm_Ldb::useLogin(const TStoreLogin& login)
{
    if (login.password.isEmpty()) return;
    FTypedLogin = login;
    FTypedLoginTarget = FTarget.connectString();
}

TOdsVersion TDm_Ldb::ReadMonitorTable(QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select MON$DATABASE_NAME, MON$ODS_MAJOR, MON$ODS_MINOR from MON$DATABASE")) || !q.next())
        throw StoreError(q.lastError().text());
    return {q.value(1).toInt(), q.value(2).toInt()};
}

void TDm_Ldb::OpenStore(bool firstStart)
{
    try {
        close();
    } catch (...) {
    }
    FHost.setCommandEnabled(QStringLiteral("DBConnect"), false);

    std::exception_ptr targetError;
    try {
        SetConnectionTarget();
    } catch (...) {
        targetError = std::current_exception();
    }

    TMissingStore missing = TMissingStore::Present;
    try {
        missing = DecideMissingStore(FTarget, firstStart, FDialogs);
        if (missing == TMissingStore::Refused) throw StoreError(MissingStoreReport(FTarget.path));
        openWhenReleased(/*createIfMissing=*/missing == TMissingStore::Create);
        FHost.setCommandEnabled(QStringLiteral("DBConnect"), true);
        QSqlDatabase db = connection();
        const TOdsVersion ods = FDMonTbl ? FDMonTbl(db) : ReadMonitorTable(db);
        if (ods.major == 13 && ods.minor == 0) {
            close();
            FHost.setCommandEnabled(QStringLiteral("DBConnect"), false);
            UpgradeOnDiskStructure();
            open();
            FHost.setCommandEnabled(QStringLiteral("DBConnect"), true);
        }
    } catch (const std::exception& e) {
        FHost.setWindowTitle(kAppTitle);
        // Said in words, with the engine's text and what to do: a title
        // without the file name tells nobody why. A No to the missing
        // store's question has had its report already.
        if (missing != TMissingStore::Refused)
            FDialogs.error(StoreOpenFailureText(FTarget, QString::fromUtf8(e.what()), TStoreFront::Window,
                                                missing == TMissingStore::Create));
    } catch (...) {
        FHost.setWindowTitle(kAppTitle);
    }
    PublishWindowTitle();
    if (targetError) std::rethrow_exception(targetError);
}

void TDm_Ldb::openWhenReleased(bool createIfMissing)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // An attempt may itself wait a long time on a process that ended
        // without letting go cleanly; one that began inside the wait is
        // tried once more.
        const qint64 began = waited.elapsed();
        try {
            open(createIfMissing);
            return;
        } catch (const std::exception& e) {
            if (!FTarget.embedded || !IsStoreInUse(QString::fromUtf8(e.what())) || began >= kStoreReleaseWaitMs)
                throw;
        }
        Delay(200);
    }
}

void TDm_Ldb::UpgradeOnDiskStructure()
{
    // gfix gets an argument list, and the administrator login through its
    // environment rather than its command line, where every user of the
    // machine could read the password.
    QProcess proc;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    FLastGfixArgs = {QStringLiteral("-upgrade"), FTarget.connectString()};
    const TStoreLogin admin = ResolveStoreLogin(TLoginKind::Administrator, FTarget.host, QStringLiteral("SYSDBA"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!admin.user.isEmpty()) env.insert(QStringLiteral("ISC_USER"), admin.user);
    if (!admin.password.isEmpty()) env.insert(QStringLiteral("ISC_PASSWORD"), admin.password);
    proc.setProcessEnvironment(env);

    TerminateState = false;
    FLastGfixExit = -1;
    FLastGfixOutput.clear();
    connect(&proc, &QProcess::finished, this, [this, &proc](int code, QProcess::ExitStatus) {
        FLastGfixExit = code;
        FLastGfixOutput = QString::fromLocal8Bit(proc.readAll());
        TerminateState = true;
    });
    proc.start(FGfixProgram.trimmed(), FLastGfixArgs);
    if (!proc.waitForStarted()) {
        TerminateState = true;
        throw StoreError(proc.errorString());
    }
    while (!TerminateState) Delay(10);
}

void TDm_Ldb::PublishWindowTitle()
{
    FHost.publishWindowTitle();
}

bool TDm_Ldb::CheckConnection(const QString& hostText, const QString& pathText)
{
    FSettings.Ldb_Host1 = hostText;
    FSettings.Ldb_Path1 = pathText;
    try {
        close();
    } catch (...) {
    }
    try {
        SetConnectionTarget();
    } catch (...) {
    }
    PublishWindowTitle();
    bool ok = false;
    try {
        open();
        close();
        ok = true;
    } catch (...) {
        try {
            close();
        } catch (...) {
        }
    }
    FDialogs.information(ok ? QStringLiteral("Data Base 接続OK!!") : QStringLiteral("Data Base 接続NG!!"));
    return ok;
}
