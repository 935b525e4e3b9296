#pragma once
// Body-keyword searches through the index: the posting lists of a
// keyword's pairs give the bodies that may hold it, and their offsets
// decide whether each does (BodyPattern.h). The bodies found go (through
// BODY_HIT) to the list's statement, which then reads no body at all. Where
// offsets cannot decide a line, the candidates are handed over and the
// statement's LIKE decides; where the index cannot narrow (a store not
// fully indexed, a keyword with no pair of characters) the statement reads
// every body as before. The rows are the same every way.
#include "store/StoredListModel.h"
#include "store/bodyindex/BodyGrams.h"
#include "store/fb/FbStatement.h"

struct TBodyCandidates {
    bool narrowed = false;  // false: every body must be read
    bool exact = false;     // docs are the bodies that match: none needs reading
    bool unsure = false;    // a candidate's offsets were not kept (its body decides)
    TDocList docs;          // when narrowed
};

// The candidates of a keyword list (the search dialog's lines, joined by
// "or", or by "and" when all), read in tr. False with error on a failure.
bool FindBodyCandidates(TFbTransaction& tr, const QStringList& lines, bool all, TBodyCandidates* out, QString* error);

// Whether every stored body is indexed (none waits for a number).
bool BodyIndexComplete(TFbTransaction& tr, QString* error, bool* complete);

// The list's statement for a filter, in tr: with body keywords the index
// can narrow, their candidates are put into BODY_HIT (kept until tr ends)
// and the statement uses them; use tells how.
// wanted: whether the reader wants the first screen soon (the window's
// list) or the whole result (quillbox-cli), which chooses between the ways;
// WholeSortedByReader: the whole result, and where the candidates lead a
// join the reader sorts the rows itself (see ListStatement's readerSorts).
enum class TListWanted { FirstScreen, Whole, WholeSortedByReader };
// Where the bodies for a use go: BODY_LEAD for a join they lead, BODY_HIT
// (keyed) for a walk that looks each row up.
QString HitTable(TCandidateUse use);
// walkFound: a reader that can pass over rows itself (the window's list)
// may be given TCandidateUse::FoundWalk, with the bodies found put here.
// readerSorts: set when the statement is left unordered for the reader
// (TListWanted::WholeSortedByReader, candidates that lead, the default
// order, and no more of them than kReaderSortedRows).
bool PrepareListQuery(TFbTransaction& tr, const TListFilter& filter, int sortColumn, bool ascending, bool preview,
                      QString* sql, TCandidateUse* use, QString* error, TListWanted wanted = TListWanted::FirstScreen,
                      TDocList* walkFound = nullptr, bool* readerSorts = nullptr);

// Up to this many rows a reader sorts in memory (about 150 MB of rows
// without bodies); beyond it the engine sorts them, on disk if need be.
inline constexpr qint64 kReaderSortedRows = 100000;

// Up to this many candidates, they alone are read and sorted (each costs
// a body read, so the whole result is there at once). With more, the list
// is walked in its order and they only let rows be passed over: they are
// then dense enough that the first screen comes after a short walk.
inline constexpr qint64 kLeadingCandidates = 2000;
// With more than one body in this many a candidate, the list is walked as
// without the index: its first screen comes as quickly.
inline constexpr qint64 kDenseShare = 5;
// And with so many candidates that putting them in BODY_HIT takes longer
// than the walk needs to meet a screen of rows: count^2 > this * stored
// (measured: one candidate handed over costs about the test of six bodies,
// and a screen is 200 rows).
inline constexpr qint64 kFirstScreenWalk = 1250;
