#pragma once
// One stored-message row as list and search print it: the view's column
// names as JSON keys, or date, id, sender and subject on a text line (one
// line a row: control characters in them are printed as blanks).
struct TCliContext;
struct TStoredRow;

void PrintStoredRow(TCliContext& ctx, const TStoredRow& row);
