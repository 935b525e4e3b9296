#pragma once
// The store as the store subcommands open it: --db PATH [--host HOST], or
// else the settings file's database (the first-start default included).
#include "store/DmLdb.h"
#include "core/SettingsFields.h"
#include "store/StoreHost.h"

#include <QDateTime>
#include <QStringList>
#include <memory>

struct TCliContext;

class TStoreSession {
public:
    // Takes --db and --host out of args. false (with a message on stderr)
    // when an option lacks its value.
    bool configure(TCliContext& ctx, QStringList& args);
    // Connects; create makes a missing embedded database file.
    bool open(bool create);
    TDm_Ldb& store() { return *FStore; }

private:
    TSettingsFields FFields;
    TPlainStoreHost FHost;
    std::unique_ptr<TDm_Ldb> FStore;
};

// Takes "--name VALUE" out of args; false when the value is missing.
bool TakeOption(QStringList& args, const QString& name, QString* value, bool* present = nullptr);

// Takes the stored-message key "--id ID --date TEXT" out of args and checks
// that nothing else is left. 0 when both are there and the date converts;
// else 2, after printing usage (or the date's error) on stderr.
int TakeStoredKey(QStringList& args, const char* usage, QString* id, QDateTime* date);
