/*
 * Turns the search options into criteria; a bad value is recorded in args instead of stopping the
 * run, so callers check args.ok() before using the result.
 */
#include "cli/SearchOptions.h"

#include "cli/Args.h"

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

TSearchCriteria TakeSearchCriteria(TCliArgs& args)
{
    TSearchCriteria c;
    c.fromDate = TakeDate(args, QStringLiteral("--from"));
    c.toDate = TakeDate(args, QStringLiteral("--to"));
    c.subject = args.value(QStringLiteral("--subject"));
    c.sender = args.value(QStringLiteral("--sender"));
    c.bodyLines = args.values(QStringLiteral("--body"));
    c.bodyAll = args.flag(QStringLiteral("--all"));
    // A single bound skips this check, and equal dates pass as a one-day range; 2024/05/02 to
    // 2024/05/01 fails.
    if (c.fromDate.isValid() && c.toDate.isValid() && c.fromDate > c.toDate)
        args.fail(QString(kBadDateRangeText).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    return c;
}
