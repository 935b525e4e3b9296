// quillbox-cli list: the stored-message list, newest first.
#include "cli/CliContext.h"
#include "cli/StoreSession.h"
#include "cli/StoredRowOutput.h"
#include "store/StoredMessages.h"

int CmdList(TCliContext& ctx, TCliArgs& args)
{
    TStoreSession session;
    session.configure(ctx, args);
    if (!args.positional().isEmpty()) args.fail(QStringLiteral("unexpected arguments"));
    if (!args.ok()) return UsageError(ctx, args.error());
    if (!session.open(false)) return kExitFailed;

    QString error;
    ctx.out.beginRows();
    // The text lines hold no body: only JSON needs them read.
    const bool ok = ForEachStoredRow(session.store(), [&](const TStoredRow& r) { PrintStoredRow(ctx, r); }, &error, {}, ctx.json);
    ctx.out.endRows();
    if (!ok) {
        Err(QStringLiteral("list: ") + error);
        return kExitFailed;
    }
    return 0;
}
