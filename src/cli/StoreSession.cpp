/*
 * Builds a store object from the command line or the settings file, then connects it on request.
 * configure() must run first, because open(), store() and attachmentParams() all dereference the
 * FStore it creates. Option problems collect in args while the object is built regardless, so
 * commands check args.ok() before open().
 */
#include "cli/StoreSession.h"

#include "store/StoreUpgrade.h"

#include "cli/CliContext.h"
#include "core/WorkingFolders.h"
#include "store/Registration.h"
#include "store/StoreOpenAdvice.h"

#include <QRect>

void TStoreSession::configure(TCliContext& ctx, TCliArgs& args, const QString& hostOption)
{
    const bool haveDb = args.has(QStringLiteral("--db"));
    const bool haveHost = args.has(hostOption);
    const QString db = args.value(QStringLiteral("--db"));
    const QString host = args.value(hostOption);
    if (haveHost && !haveDb) args.fail(hostOption + QStringLiteral(" needs --db"));
    FExplicitDb = haveDb;
    // With --db the settings file's database is not consulted, but user, role and both timeouts
    // below still come from it.
    if (haveDb) {
        FFields.Ldb_Path1 = db;
        FFields.Ldb_Host1 = host;
    } else {
        RestoreSettings(ctx.ini, QRect(0, 0, 1920, 1080), FFields);
        ApplyFirstStartDatabase(ctx.workDir, FFields);
    }
    FStore = std::make_unique<TDm_Ldb>(FFields, FHost, ctx.dialogs);
    FUser = DatabaseUserSetting(ctx.ini);
    FRole = DatabaseRoleSetting(ctx.ini);
    FStore->setDatabaseUser(FUser);
    FStore->setDatabaseRole(FRole);
    FStore->setLockTimeout(LockTimeoutSetting(ctx.ini));
    FStore->setConnectTimeout(ConnectTimeoutSetting(ctx.ini));
    FStore->SetConnectionTarget();
}

bool TStoreSession::open(bool create)
{
    // An older store is brought up to date on open; a long fill says how far it is.
    SetUpgradeProgressSink([](const QString& text) { Err(text); });
    // A std::exception from the store ends here as a message and false, so commands only test the
    // result.
    try {
        FStore->open(create);
        return true;
    } catch (const std::exception& e) {
        // The reason in the program's language, Firebird's own text below
        // it, then the step that helps.
        Err(StoreOpenFailureText(FStore->target(), QString::fromStdString(e.what()), TStoreFront::CommandLine));
        return false;
    }
}

void TakeStoredKey(TCliArgs& args, QString* id, QDateTime* date)
{
    if (!args.has(QStringLiteral("--id"))) args.fail(QStringLiteral("--id is missing"));
    if (!args.has(QStringLiteral("--date"))) args.fail(QStringLiteral("--date is missing"));
    *id = args.value(QStringLiteral("--id"));
    const QString dateText = args.value(QStringLiteral("--date"));
    // An empty --date is accepted and leaves *date untouched, so a caller's default-constructed
    // QDateTime stays null.
    if (dateText.isEmpty()) return;
    *date = ConvertMessageDate(dateText);
    if (!date->isValid()) args.fail(DateConversionError(dateText));
}
