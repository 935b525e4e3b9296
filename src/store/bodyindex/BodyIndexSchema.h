#pragma once
// Where the body index lives: in the store itself, so every client of a
// shared server sees the same index, and it changes in the transaction that
// changes the messages.
//   Message_IdxTbl.Doc_No  the number the body was indexed under; NULL for a
//                          body not indexed yet (an older store, a build
//                          stopped half-way, a writer that knows no index)
//   BODY_DOC_SEQ           where writers take their numbers, in blocks
//   BODY_POSTING           (GRAM, FIRST_DOC) -> HITS: the bodies holding a
//                          pair and the offsets it stands at in each, packed
//                          (BodyGrams.h); a big flush appends only to rows
//                          its writer started, so import lanes never meet
//   BODY_HIT               the candidates of one search, per connection and
//                          transaction, joined by the list's statement
// Numbers of deleted or rewritten bodies stay in HITS until a full rebuild:
// the join with Doc_No drops them.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The objects after the Doc_No column, in the order a new store creates them.
QStringList BodyIndexSchemaStatements();

// The upgrade step for stores made without the index, or with one that
// kept no offsets (that one is dropped): adds what is missing (quick,
// whatever the store's size); the bodies are indexed afterwards by
// TBodyIndexBuilder, which can be stopped and resumed.
bool UpgradeBodyIndexSchema(QSqlDatabase& db, QString* error);

// Bytes of HITS one posting row holds at most.
inline constexpr int kPostingRowBytes = 8000;
