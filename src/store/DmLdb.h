#pragma once
// TDm_Ldb: the database module. Holds the connection to the mail store, the
// list dataset and the commands every store operation goes through, and
// knows the host rule, the window title and the on-disk-structure upgrade.
#include "store/StoreHost.h"
#include "store/StoreLogin.h"
#include "store/StoreTarget.h"
#include "store/StoredListModel.h"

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
    void setGfixProgram(const QString& program) { FGfixProgram = program; }
    QString gfixProgram() const { return FGfixProgram; }

    // The host rule and the title; does not connect.
    void SetConnectionTarget();
    const TConnectionTarget& target() const { return FTarget; }

    // Start-up: connect, upgrade an on-disk structure 13.0 once, publish
    // the title. Never reports to the user; the title tells.
    void OpenStore();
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
    void open(bool createIfMissing = false);
    void close();
    bool connected() const;
    // The open connection, opening it first when closed.
    QSqlDatabase connection();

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

private:
    TSettingsFields& FSettings;
    IStoreHost& FHost;
    Dialogs& FDialogs;
    TConnectionTarget FTarget;
    QString FConnectionName;
    QString FDatabaseUser = QStringLiteral("SYSDBA");
    QString FGfixProgram = QStringLiteral("gfix");
    TMonitorReader FDMonTbl;
    QStringList FLastGfixArgs;
    int FLastGfixExit = -1;
    QString FLastGfixOutput;
};
