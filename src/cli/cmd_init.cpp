// quillbox-cli init: creates a store database with its tables and view,
// embedded or on a server (the file path is then on the server's disk). An
// existing database is never touched.
#include "cli/CliContext.h"
#include "store/StoreLogin.h"
#include "store/StoreOpenAdvice.h"
#include "store/StoreSchema.h"
#include "store/StoreTarget.h"

int CmdInit(TCliContext& ctx, TCliArgs& args)
{
    const bool haveDb = args.has(QStringLiteral("--db"));
    const QString path = args.value(QStringLiteral("--db"));
    const QString host = args.value(QStringLiteral("--host")).trimmed();
    if (!haveDb || path.trimmed().isEmpty()) args.fail(QStringLiteral("--db is missing"));
    if (!args.positional().isEmpty()) args.fail(QStringLiteral("unexpected arguments"));
    if (!args.ok()) return UsageError(ctx, args.error());

    const TConnectionTarget target = ConnectionTargetFor(host, path);
    TStoreLogin login;
    if (!target.embedded) login = ResolveStoreLogin(TLoginKind::Database, target.host, DatabaseUserSetting(ctx.ini));
    QString error;
    if (!CreateStoreDatabase(target, login, &error)) {
        Err(QStringLiteral("init: ") + StoreOpenFailureText(target, error, TStoreFront::CommandLine, /*create=*/true));
        return kExitFailed;
    }
    ctx.out.object(QJsonObject{{"result", "created"}, {"database", target.connectString()}},
                   {QStringLiteral("created\t%1").arg(target.connectString())});
    return 0;
}
