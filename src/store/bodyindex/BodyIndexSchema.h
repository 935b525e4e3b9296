#pragma once
// Where the body index lives: in the store itself, so every client of a
// shared server sees the same index, and it changes in the transaction that
// changes the messages.
//   Message_IdxTbl.Doc_No  the number the body was indexed under; NULL for a
//                          body not indexed yet (an older store, a build
//                          stopped half-way, a writer that knows no index)
//   BODY_DOC_SEQ           where writers take their numbers, in blocks
//   BODY_POSTING           (GRAM, FIRST_DOC) -> DOCS: the numbers of the
//                          bodies holding a pair, packed; a writer appends
//                          only to rows it started, so writers never meet
//   BODY_HIT               the candidates of one search, per connection and
//                          transaction, joined by the list's statement
// Numbers of deleted or rewritten bodies stay in DOCS until a full rebuild:
// the join with Doc_No drops them.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The objects after the Doc_No column, in the order a new store creates them.
QStringList BodyIndexSchemaStatements();

// The upgrade step for stores made without the index: adds what is missing
// (quick, whatever the store's size); the bodies are indexed afterwards by
// TBodyIndexBuilder, which can be stopped and resumed.
bool UpgradeBodyIndexSchema(QSqlDatabase& db, QString* error);

// Bytes of DOCS one posting row holds at most.
inline constexpr int kPostingRowBytes = 8000;
