#include "cli/StoreSession.h"

#include "cli/CliContext.h"
#include "store/Registration.h"
#include "core/WorkingFolders.h"

#include <QRect>

bool TakeOption(QStringList& args, const QString& name, QString* value, bool* present)
{
    const qsizetype i = args.indexOf(name);
    if (present) *present = i >= 0;
    if (i < 0) return true;
    if (i + 1 >= args.size()) {
        Err(name + QStringLiteral(" needs a value"));
        return false;
    }
    *value = args.at(i + 1);
    args.remove(i, 2);
    return true;
}

bool TStoreSession::configure(TCliContext& ctx, QStringList& args)
{
    QString db, host;
    bool haveDb = false, haveHost = false;
    if (!TakeOption(args, QStringLiteral("--db"), &db, &haveDb) || !TakeOption(args, QStringLiteral("--host"), &host, &haveHost))
        return false;
    if (haveHost && !haveDb) {
        Err(QStringLiteral("--host needs --db"));
        return false;
    }
    if (haveDb) {
        FFields.Ldb_Path1 = db;
        FFields.Ldb_Host1 = host;
    } else {
        RestoreSettings(ctx.ini, QRect(0, 0, 1920, 1080), FFields);
        ApplyFirstStartDatabase(ctx.workDir, FFields);
    }
    FStore = std::make_unique<TDm_Ldb>(FFields, FHost, ctx.dialogs);
    FStore->setDatabaseUser(ctx.ini.readString(QStringLiteral("MailDB"), QStringLiteral("User"), QStringLiteral("SYSDBA")));
    FStore->SetConnectionTarget();
    return true;
}

bool TStoreSession::open(bool create)
{
    try {
        FStore->open(create);
        return true;
    } catch (const std::exception& e) {
        Err(QStringLiteral("cannot open the store %1: %2")
                .arg(FStore->target().connectString(), QString::fromStdString(e.what())));
        return false;
    }
}

int TakeStoredKey(QStringList& args, const char* usage, QString* id, QDateTime* date)
{
    QString dateText;
    bool haveId = false, haveDate = false;
    if (!TakeOption(args, QStringLiteral("--id"), id, &haveId) ||
        !TakeOption(args, QStringLiteral("--date"), &dateText, &haveDate) || !haveId || !haveDate || !args.isEmpty()) {
        Err(QString::fromUtf8(usage));
        return 2;
    }
    *date = ConvertMessageDate(dateText);
    if (!date->isValid()) {
        Err(DateConversionError(dateText));
        return 2;
    }
    return 0;
}
