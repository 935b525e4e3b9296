#pragma once
// The check before the first message of a run leaves: every row that will be
// sent (address grammar, the same address twice, what its character set
// cannot carry) and the run as a whole (sender, template, attachments,
// subject and names), every problem at once with its row. Nothing is sent
// while a problem stands, unless the user chooses to go on without its rows
// or to send them in UTF-8.
#include "sender/SendRun.h"

enum class TSendRoad { Smtp, Mailer };

struct TPreflightProblem {
    int row = 0;  // the list row; 0: the run as a whole
    QString address;
    QString text;
    // Rows that sending in UTF-8 would mend (characters ISO-2022-JP cannot
    // carry); empty where UTF-8 does not help.
    QList<int> utf8Rows;
    QString line() const;  // "12 行目 <a@example.jp>: ..." / "全体: ..."
};

struct TPreflightReport {
    QList<TPreflightProblem> problems;
    bool ok() const { return problems.isEmpty(); }
    bool hasRunProblem() const;  // one that leaving out rows cannot mend
    QSet<int> utf8Rows() const;
    QSet<int> badRows() const;
    // The problems one per line; past maxLines, a count of the rest.
    QString text(int maxLines = 1000000) const;
};

TPreflightReport PreflightRun(const TSendJob& job, TSendRoad road);

// The window's way through a report: offers UTF-8 for the rows it mends,
// then asks whether to go on without the rows still in trouble; a problem of
// the whole run is shown and nothing is sent. False: send nothing.
bool ResolvePreflight(TSendJob& job, TSendRoad road, Dialogs& dialogs);
