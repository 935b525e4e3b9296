#pragma once
// The database settings dialog without its widgets: the services file's
// port entry, and what OK and Cancel do to the connection, the settings and
// the embedded-database lock file.
#include "store/DmLdb.h"

#include <QString>

class Dialogs;
class IStoreHost;
class TSemaforeLock;
struct TSettingsFields;

inline const QString kServicesFile = QStringLiteral("/etc/services");
inline const QString kGdsDbEntry =
    QStringLiteral("gds_db           3050/tcp                           #Borland InterBase Server");
inline const QString kDBFileHistory = QStringLiteral("$DBFilePath.Txt");

enum class TServicesState { Missing, Registered, NotRegistered };
// Whether a line of the services file mentions gds_db (letter case ignored,
// comment lines too).
TServicesState ReadServicesState(const QString& servicesPath);

enum class TRegisterPortResult { NoFile, AlreadyRegistered, Registered, NotWritable };
// Appends the gds_db entry unless a line mentions it already.
TRegisterPortResult RegisterServicePort(const QString& servicesPath);

// Whether the engine can bring the structure up to its own: the question of
// the settings dialog is asked then. engineVersion as the engine reports
// it ("3.0.11"); 13.0 counts as upgradable whatever the engine says.
bool OdsIsUpgradable(const TOdsVersion& ods, const QString& engineVersion);

struct TDBSetLock {
    bool embFlg = false;           // the program started with an empty host
    TSemaforeLock* lock = nullptr; // SemaforeHandle
    bool* semaforeFlg = nullptr;   // Semafore_Flg
};

class TDBSetCommand {
public:
    // Records Ldb_Host1 and Ldb_Path1 as the saved target.
    TDBSetCommand(TDm_Ldb& store, IStoreHost& host, Dialogs& dialogs, TSettingsFields& settings, TDBSetLock lock);

    QString savedHost() const { return FSavedHost; }
    QString savedPath() const { return FSavedPath; }

    // OK with the host field and the database box as shown; *host and *path
    // are set back when the lock of the new database is refused. A database
    // file that does not exist yet is made with its tables after a Yes to
    // the question; after a No nothing changes and false is returned (the
    // dialog stays open). Failures are reported through the dialogs; the
    // dialog closes afterwards.
    bool ok(QString* host, QString* path);
    // Cancel: the saved target back, and the connection opened when closed.
    void cancel(QString* host, QString* path);

    // Reads MON$Database's name and structure and the engine's version;
    // tests replace it to play other structures.
    struct TDatabaseInfo {
        QString name;
        TOdsVersion ods;
        QString engineVersion;
    };
    using TInfoReader = std::function<TDatabaseInfo(QSqlDatabase&)>;
    void setInfoReader(TInfoReader reader) { FInfoReader = std::move(reader); }
    static TDatabaseInfo ReadDatabaseInfo(QSqlDatabase& db);

private:
    bool switchTarget(bool create);
    void askUpgrade();
    void lockStep(QString* host, QString* path);
    void enableConnect(bool on);

    TDm_Ldb& FStore;
    IStoreHost& FHost;
    Dialogs& FDialogs;
    TSettingsFields& FSettings;
    TDBSetLock FLock;
    QString FSavedHost, FSavedPath;
    TInfoReader FInfoReader;
};
