#pragma once
// Body-keyword searches through the index: the posting lists of a
// keyword's pairs give the bodies that may hold it, and only those are
// handed (through BODY_HIT) to the list's statement, whose LIKE condition
// still decides. Where the index cannot narrow (a store not fully indexed,
// a keyword with no pair of characters, most of the store a candidate) the
// statement reads every body as before: the rows are the same either way.
#include "store/StoredListModel.h"
#include "store/bodyindex/BodyGrams.h"
#include "store/fb/FbStatement.h"

struct TBodyCandidates {
    bool narrowed = false;  // false: every body must be read
    TDocList docs;          // when narrowed
};

// The candidates of a keyword list (the search dialog's lines, joined by
// "or", or by "and" when all), read in tr. False with error on a failure.
bool FindBodyCandidates(TFbTransaction& tr, const QStringList& lines, bool all, TBodyCandidates* out, QString* error);

// Whether every stored body is indexed (none waits for a number).
bool BodyIndexComplete(TFbTransaction& tr, QString* error, bool* complete);

// The list's statement for a filter, in tr: with body keywords the index
// can narrow, their candidates are put into BODY_HIT (kept until tr ends)
// and the statement joins them. narrowed tells which it is.
bool PrepareListQuery(TFbTransaction& tr, const TListFilter& filter, int sortColumn, bool ascending, bool preview,
                      QString* sql, bool* narrowed, QString* error);

// Above this many candidates the statement reads every body instead: most
// of the store is then a candidate, and walking the list in its own order
// finds the first screen at once.
inline constexpr qint64 kMaxBodyCandidates = 200000;
