#pragma once
// The search condition: the restriction of the stored-message list that the
// search dialog and quillbox-cli search both build, as one condition of the
// list's query on MAIL_VIEW. Every date, pattern and keyword is a bound
// value, so nothing a user types can change the statement.
#include "store/StoredListModel.h"

#include <QDate>
#include <QString>
#include <QStringList>

struct TSearchCriteria {
    QDate fromDate;         // invalid: no lower bound
    QDate toDate;           // invalid: no upper bound; else the whole of that day
    QString subject;        // as typed, with "*" and "?"; empty: any subject
    QString sender;         // likewise for the sender's name
    QStringList bodyLines;  // the keyword list, one keyword a line; empty: any body
    bool bodyAll = false;   // "and 接続" (every line must match); else any line
};

// "*" becomes "%" and "?" becomes "_"; "%" and "_" typed as such stay
// wildcards. Letter case counts.
QString LikePattern(const QString& boxText);
// One keyword line as a body term: blanks and ideographic spaces become "%",
// and "%" goes before and after it.
QString KeywordTerm(const QString& line);
// The lines of a multi-line text as a list control holds them: a final line
// end does not start another line.
QStringList KeywordLines(const QString& text);
// Whether the keyword list holds anything but blanks and line ends.
bool KeywordListHasText(const QStringList& lines);

// The body-keyword part of the condition, on its own so that another way of
// finding bodies can stand in for it: one MAILBODY LIKE per line, joined by
// "or" (or "and" when all), in parentheses. Empty when lines hold no text.
TListFilter BodyKeywordCondition(const QStringList& lines, bool all);

// The whole condition, a conjunction of the date bounds, the two patterns
// and the body part. Empty when nothing restricts.
TListFilter BuildSearchFilter(const TSearchCriteria& criteria);

// "yyyy/mm/dd" (one-digit month and day allowed); invalid otherwise.
QDate ParseSearchDate(const QString& text);
inline const QString kSearchDateFormat = QStringLiteral("yyyy/MM/dd");
inline const QString kBadDateRangeText = QStringLiteral("日付範囲がとれません\r\n再度設定してください");
