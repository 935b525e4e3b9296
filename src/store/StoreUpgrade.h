#pragma once
// Upgrades of stores made by earlier versions: each step checks the system
// tables for what it adds and adds only what is missing, so running every
// step again is always safe. A new
// store gets the full schema at once and every step finds nothing to do.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>

struct TStoreUpgradeStep {
    const char* name;
    bool (*apply)(QSqlDatabase&, QString* error);
};

// The steps, in the order they run.
const QList<TStoreUpgradeStep>& StoreUpgradeSteps();

// Runs every step on an open connection, unless the store's stamp says
// they have all run (then it costs one statement); the stamp is set after
// the last step. False with the step's name and the database's reason when
// one fails; the steps after it do not run and the stamp stays.
bool RunStoreUpgrades(QSqlDatabase& db, QString* error);

// Where a long step tells how far it has come ("... 20000 / 100000").
// Nothing is reported until a sink is set; quillbox-cli sets stderr.
using TUpgradeProgressSink = std::function<void(const QString&)>;
void SetUpgradeProgressSink(TUpgradeProgressSink sink);
void ReportUpgradeProgress(const QString& text);

// Helpers for steps: what the system tables say exists (names as Firebird
// stores them, upper case), and a statement run in a transaction of its own.
bool StoreHasColumn(QSqlDatabase& db, const QString& table, const QString& column);
bool StoreHasIndex(QSqlDatabase& db, const QString& index);
bool StoreHasTable(QSqlDatabase& db, const QString& table);
bool StoreHasGenerator(QSqlDatabase& db, const QString& generator);
bool StoreHasTrigger(QSqlDatabase& db, const QString& trigger);
bool ExecCommitted(QSqlDatabase& db, const QString& sql, QString* error, int* rowsAffected = nullptr);
