#pragma once
// TDm_Ldb: the database module. Holds the connection to the mail store, the
// list dataset and the commands every store operation goes through, and
// knows the host rule, the window title and the on-disk-structure upgrade.
#include "store/StoreHost.h"
#include "store/StoreLogin.h"
#include "store/StoreTarget.h"
#include "store/StoredListModel.h"
#include "store/StoreWriteLock.h"

#include <ibase.h>

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <functional>
#include <optional>

class Dialogs;
struct TSettingsFields;

// The on-disk structure as MON$Database reports it.
struct TOdsVersion {
    int major = 0;
    int minor = 0;
};

class TDm_Ldb : public QObject {
    Q_OBJECT
public:
    // settings: Ldb_Host1 and Ldb_Path1 are read (and, by CheckConnection,
    // written) there.
    TDm_Ldb(TSettingsFields& settings, IStoreHost& host, Dialogs& dialogs, QObject* parent = nullptr);
    ~TDm_Ldb() override;

    // Settings of the installation: the user name of the database login
    // (its password comes from ResolveStoreLogin) and the gfix program.
    void setDatabaseUser(const QString& user) { FDatabaseUser = user; }
    // The SQL role a server login works under (empty: none), which is how a
    // reader or a writer gets the rights granted to its role.
    void setDatabaseRole(const QString& role) { FDatabaseRole = role; }
    QString databaseUser() const { return FDatabaseUser; }
    QString databaseRole() const { return FDatabaseRole; }
    void setGfixProgram(const QString& program) { FGfixProgram = program; }
    // How long a write waits for a row another transaction holds
    // ([MailDB] LockTimeout, seconds) before it fails with a clear message.
    void setLockTimeout(int seconds) { FLockTimeout = qMax(1, seconds); }
    int lockTimeout() const { return FLockTimeout; }
    // Whether registration indexes bodies as it stores them (on unless a
    // bulk load leaves them to a later quillbox-cli reindex).
    void setIndexBodies(bool on) { FIndexBodies = on; }
    bool indexBodies() const { return FIndexBodies; }
    QString gfixProgram() const { return FGfixProgram; }

    // The host rule and the title; does not connect.
    void SetConnectionTarget();
    const TConnectionTarget& target() const { return FTarget; }

    // Start-up: connect, upgrade an on-disk structure 13.0 once, publish
    // the title. A failure is reported through Dialogs with the engine's
    // text and the step that helps. A missing embedded file is created on a
    // first start (no DBPath in the settings) and otherwise only when the
    // user says so. An embedded file another process still holds (the
    // program restarting) is waited for up to kStoreReleaseWaitMs.
    void OpenStore(bool firstStart = false);
    static constexpr int kStoreReleaseWaitMs = 5000;
    // Runs gfix on the database and waits for it (keeping the window
    // responsive). The connection must be closed. Throws std::runtime_error
    // when gfix cannot be started.
    void UpgradeOnDiskStructure();
    void PublishWindowTitle();
    // The "接続check" button: shows "Data Base 接続OK!!" or "Data Base 接続NG!!".
    bool CheckConnection(const QString& hostText, const QString& pathText);

    // The connection. open() connects on the current target; throws
    // std::runtime_error with the client library's text on failure. Only
    // start-up creates a missing embedded database: a file that vanishes
    // later must be reported, not silently replaced by an empty store.
    // A connection that no longer answers (the server restarted, the
    // network dropped, the attachment was shut down) is closed here and made
    // again, so the next command works once the database is back. A login the server refuses asks for the
    // password through Dialogs.
    void open(bool createIfMissing = false);
    void close();
    bool connected() const;
    // The open connection, opening it first when closed.
    QSqlDatabase connection();
    // The client library's handle of that connection, for statements that
    // start their own transactions (store/fb). Throws as open().
    isc_db_handle attachment();
    // The login the open server connection was made with (user and
    // password, held in memory only), so another attachment of this session
    // logs in the same way without asking again; empty in embedded mode.
    TStoreLogin sessionLogin() const { return FSessionLogin; }
    // Logs in with this login first (another attachment of a session that
    // has logged in already).
    void useLogin(const TStoreLogin& login);
    // Whether the login may ask the keyring and, when refused, the user;
    // off for an attachment on a worker thread.
    void setMayAskPassword(bool may) { FMayAskPassword = may; }
    // Another attachment to the current target under the connection name
    // given, with the same login; it commits apart from the store's own
    // transaction. The caller closes it and removes the name. Throws as open().
    QSqlDatabase openOwnAttachment(const QString& name);

    // Reads MON$Database; tests replace the reader to play other versions.
    using TMonitorReader = std::function<TOdsVersion(QSqlDatabase&)>;
    void setMonitorReader(TMonitorReader reader) { FDMonTbl = std::move(reader); }
    static TOdsVersion ReadMonitorTable(QSqlDatabase& db);

    // The list dataset.
    TStoredListModel* FDTbl1 = nullptr;

    // What the last gfix run was given and how it ended (for the tests and
    // the settings dialog).
    QStringList lastGfixArguments() const { return FLastGfixArgs; }
    int lastGfixExitCode() const { return FLastGfixExit; }
    QString lastGfixOutput() const { return FLastGfixOutput; }

signals:
    // A new connection to a store is open and up to date (start-up, a
    // store switched, a connection made again).
    void storeAttached();

private:
    void attach(QSqlDatabase& db, bool createIfMissing);
    void openWhenReleased(bool createIfMissing);
    bool askPassword(TStoreLogin& login);
    TSettingsFields& FSettings;
    IStoreHost& FHost;
    Dialogs& FDialogs;
    TConnectionTarget FTarget;
    QString FConnectionName;
    QString FDatabaseUser = QStringLiteral("SYSDBA");
    QString FDatabaseRole;
    QString FGfixProgram = QStringLiteral("gfix");
    // A password typed at the prompt, for reconnecting in this session; it
    // is never written to the settings file.
    TStoreLogin FTypedLogin;
    QString FTypedLoginTarget;
    TStoreLogin FSessionLogin;
    bool FMayAskPassword = true;
    int FLockTimeout = kDefaultLockTimeout;
    bool FIndexBodies = true;
    TMonitorReader FDMonTbl;
    QStringList FLastGfixArgs;
    int FLastGfixExit = -1;
    QString FLastGfixOutput;
};
