/*
 * Turns stored parameters into search values and back, and applies a search to the store's list.
 * Values read from the parameters fill in missing dates; the criteria then go through
 * ApplySearchCommand, which checks the range, opens the list if needed, sets the filter and
 * updates the window's commands and status panel. The store's FDTbl1 is the list shared by these
 * steps.
 */
#include "store/SearchCommand.h"

#include "core/Dialogs.h"
#include "core/ParameterList.h"
#include "store/DmLdb.h"
#include "store/StoreCommands.h"
#include "store/StoredListModel.h"

namespace {
QDate DateParameter(const TParameterList& params, const QString& key)
{
    if (params.isUnset(key)) return {};
    return ParseSearchDate(params.value(key));
}

QString TextParameter(const TParameterList& params, const QString& key)
{
    return params.isMarker(key) ? QString() : params.value(key);
}
} // namespace

TSearchValues SearchValuesFromParameters(const TParameterList& params, const QDate& today)
{
    TSearchValues v;
    v.fromDate = DateParameter(params, QStringLiteral("FromDate"));
    // Each date falls back separately: with today at 31 March, a missing from-date becomes the
    // last day of February, since addMonths clamps to the month's end, while a valid to-date is
    // kept.
    if (!v.fromDate.isValid()) v.fromDate = today.addMonths(-1);
    v.toDate = DateParameter(params, QStringLiteral("ToDate"));
    if (!v.toDate.isValid()) v.toDate = today;
    v.subject = TextParameter(params, QStringLiteral("Subject"));
    v.sender = TextParameter(params, QStringLiteral("SenderName"));
    return v;
}

void WriteSearchValues(TParameterList& params, const TSearchValues& v)
{
    params.setValue(QStringLiteral("FromDate"), v.fromDate.toString(kSearchDateFormat));
    params.setValue(QStringLiteral("ToDate"), v.toDate.toString(kSearchDateFormat));
    params.setValue(QStringLiteral("Subject"), v.subject);
    params.setValue(QStringLiteral("SenderName"), v.sender);
}

TSearchValues DefaultSearchRange(const TSearchValues& values, const QDate& today)
{
    // Subject and sender are carried over; only the dates are replaced.
    TSearchValues v = values;
    v.toDate = today;
    v.fromDate = today.addMonths(-1);
    return v;
}

void PrepareSearchCommand(TDm_Ldb& store, IStoreWindow& w, Dialogs& dialogs)
{
    w.leaveOtherModes();
    if (!store.FDTbl1->isOpen()) {
        DBConnectCommand(store, w, dialogs);
        // Connecting can fail, so the check mark follows the list's actual state rather than the
        // attempt.
        w.setCommandChecked(QStringLiteral("DBConnect"), store.FDTbl1->isOpen());
    }
}

bool ApplySearchCommand(TDm_Ldb& store, IStoreWindow& w, Dialogs& dialogs, const TSearchCriteria& criteria)
{
    // Equal dates pass as a single-day search, and an invalid date on either side skips the check.
    // Refusing here comes before the list is touched, so an earlier search stays in force.
    if (criteria.fromDate.isValid() && criteria.toDate.isValid() && criteria.fromDate > criteria.toDate) {
        dialogs.information(kBadDateRangeText);
        return false;
    }
    TStoredListModel& list = *store.FDTbl1;
    if (!list.isOpen()) DBConnectCommand(store, w, dialogs);
    if (!list.isOpen()) return false;  // DBConnect has reported why
    try {
        list.setFilter(BuildSearchFilter(criteria));
    } catch (const std::exception& e) {
        // The list is closed and its filter dropped before the error is shown, so the rejected
        // condition isn't still set when the list is next opened.
        list.close();
        list.clearFilter();
        CloseListCommands(w);
        dialogs.error(QString::fromStdString(e.what()));
        return false;
    }
    w.setCommandEnabled(QStringLiteral("DispMsgDat"), true);
    w.setCommandEnabled(QStringLiteral("ExprtMsgFile"), true);
    w.setCommandChecked(QStringLiteral("DBConnect"), true);
    w.setStatusPanel(kStoreStatusPanel, SearchResultText(list));
    return true;
}

QString SearchResultText(const TStoredListModel& list)
{
    // The list reads its rows as the grid asks for them: until the last one
    // has come, the figure is a lower bound.
    const int n = list.fetchedRows();
    // With 50 rows fetched this gives "50件以上" while more can come, and "50件" once the last has
    // been read.
    const QString count = list.canFetchMore() ? QStringLiteral("%1件以上").arg(n) : QStringLiteral("%1件").arg(n);
    return kSearchResultPrefix + count + QStringLiteral("（一覧は検索結果だけを表示しています。"
                                                         "全件に戻すには「DB接続」で一覧を閉じて開き直してください）");
}
