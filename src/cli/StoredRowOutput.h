#pragma once
// One stored-message row as list and search print it: the view's column
// names as JSON keys, or date, id, sender and subject on a text line.
struct TCliContext;
struct TStoredRow;

void PrintStoredRow(TCliContext& ctx, const TStoredRow& row);
