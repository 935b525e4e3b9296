// quillbox-cli search: the stored messages that the search dialog's
// condition selects, newest first, printed as list prints them.
#include "cli/CliContext.h"
#include "cli/StoreSession.h"
#include "cli/SearchOptions.h"
#include "cli/StoredRowOutput.h"
#include "store/SearchCondition.h"
#include "store/StoredMessages.h"

int CmdSearch(TCliContext& ctx, TCliArgs& args)
{
    TStoreSession session;
    session.configure(ctx, args);
    const TSearchCriteria c = TakeSearchCriteria(args);
    if (!args.positional().isEmpty()) args.fail(QStringLiteral("unexpected arguments"));
    if (!args.ok()) return UsageError(ctx, args.error());
    if (!session.open(false)) return kExitFailed;

    QString error;
    ctx.out.beginRows();
    // The text lines hold no body: only JSON needs them read.
    const bool ok = ForEachStoredRow(session.store(), [&](const TStoredRow& r) { PrintStoredRow(ctx, r); }, &error,
                                     BuildSearchFilter(c), ctx.json);
    ctx.out.endRows();
    if (!ok) {
        Err(QStringLiteral("search: ") + error);
        return kExitFailed;
    }
    return 0;
}
