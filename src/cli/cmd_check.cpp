// quillbox-cli check: the engine's validation of the store file, which
// changes nothing. Exit 1 when it finds damage. It needs the store to itself.
#include "cli/CliContext.h"
#include "cli/StoreSession.h"
#include "store/StoreValidation.h"

int CmdCheck(TCliContext& ctx, TCliArgs& args)
{
    TStoreSession session;
    session.configure(ctx, args);
    if (!args.positional().isEmpty()) args.fail(QStringLiteral("unexpected arguments"));
    if (!args.ok()) return UsageError(ctx, args.error());
    // Opened once, so a missing file or a refused login is said in the
    // store's own words; then let go, since the check needs the file alone.
    if (!session.open(false)) return kExitFailed;
    const TConnectionTarget target = session.store().target();
    session.store().close();

    const TStoreValidation v = ValidateStore(target, session.store().gfixProgram());
    if (!v.ran) {
        Err(QStringLiteral("check: the validation did not run: ") + v.output);
        return kExitFailed;
    }
    const QString result = v.errors > 0 ? QStringLiteral("damaged") : QStringLiteral("valid");
    ctx.out.object(QJsonObject{{"result", result}, {"errors", v.errors}, {"warnings", v.warnings},
                               {"database", target.connectString()}},
                   {QStringLiteral("%1\terrors %2\twarnings %3").arg(result).arg(v.errors).arg(v.warnings)});
    if (v.errors > 0) Err(QStringLiteral("check: ") + v.output);
    return v.errors > 0 ? kExitFailed : 0;
}
