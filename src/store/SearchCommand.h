#pragma once
// DBSelect without its dialog: the values the dialog opens with, writing
// them back to the parameters, and what OK does to the list.
#include "store/SearchCondition.h"

#include <QDate>

class Dialogs;
class IStoreWindow;
class TDm_Ldb;
class TParameterList;

// The four values of the dialog that go to and from the parameters.
struct TSearchValues {
    QDate fromDate, toDate;
    QString subject, sender;
    bool operator==(const TSearchValues&) const = default;
};

// FromDate / ToDate when they read as dates, else one month before today
// and today; Subject / SenderName, empty when unset.
TSearchValues SearchValuesFromParameters(const TParameterList& params, const QDate& today);
// Writes them back, the dates as "yyyy/mm/dd".
void WriteSearchValues(TParameterList& params, const TSearchValues& values);
// The range OK falls back to after a refused one: a month before today to today.
TSearchValues DefaultSearchRange(const TSearchValues& values, const QDate& today);

// The steps of DBSelect before the dialog: backup mode off, and the list
// opened when closed.
void PrepareSearchCommand(TDm_Ldb& store, IStoreWindow& w, Dialogs& dialogs);
// OK: refuses a from-date after the to-date (the message shown, the filter
// unchanged, false); otherwise opens the list when closed and restricts it
// to the criteria, replacing an earlier search. A list that cannot be
// opened is reported and keeps no filter.
bool ApplySearchCommand(TDm_Ldb& store, IStoreWindow& w, Dialogs& dialogs, const TSearchCriteria& criteria);

// What a search says in the status bar: how many messages it found ("N件",
// "N件以上" while the list has not read them all), that the list shows only
// them, and how to show every message again.
inline const QString kSearchResultPrefix = QStringLiteral("検索結果: ");
QString SearchResultText(const class TStoredListModel& list);
