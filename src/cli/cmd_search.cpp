// quillbox-cli search: the stored messages that the search dialog's
// condition selects, newest first, printed as list prints them.
#include "cli/CliContext.h"
#include "cli/StoreSession.h"
#include "cli/StoredRowOutput.h"
#include "store/SearchCondition.h"
#include "store/StoredMessages.h"

namespace {
QDate TakeDate(TCliArgs& args, const QString& option)
{
    if (!args.has(option)) return {};
    const QString text = args.value(option);
    const QDate d = ParseSearchDate(text);
    if (!d.isValid()) args.fail(option + QStringLiteral(" is not a date (yyyy/mm/dd): ") + text);
    return d;
}
} // namespace

int CmdSearch(TCliContext& ctx, TCliArgs& args)
{
    TStoreSession session;
    session.configure(ctx, args);
    TSearchCriteria c;
    c.fromDate = TakeDate(args, QStringLiteral("--from"));
    c.toDate = TakeDate(args, QStringLiteral("--to"));
    c.subject = args.value(QStringLiteral("--subject"));
    c.sender = args.value(QStringLiteral("--sender"));
    c.bodyLines = args.values(QStringLiteral("--body"));
    c.bodyAll = args.flag(QStringLiteral("--all"));
    if (!args.positional().isEmpty()) args.fail(QStringLiteral("unexpected arguments"));
    if (c.fromDate.isValid() && c.toDate.isValid() && c.fromDate > c.toDate)
        args.fail(QString(kBadDateRangeText).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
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
