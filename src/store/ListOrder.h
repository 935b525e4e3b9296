#pragma once
// The list's default order (newest first, then the message id from the
// end of the alphabet, then the body number), as the engine's ORDER BY
// gives it, for rows a reader sorts itself.
#include "store/StoredListModel.h"

#include <QString>
#include <vector>

// The order of two texts of the store's UTF-8 columns as the engine's sort
// has it: by code point, the shorter one read as if padded with blanks (so
// "a" and "a " are equal, and "a\t" comes before "a"). An index walk keys
// them without trailing blanks instead and puts "a" first: the two differ
// only for a text ending in a character below the blank.
int CompareStoreText(const QString& a, const QString& b);

struct TOrderedRow {
    TStoredRow row;
    int tenthsOfMs = 0;  // the stored time's digit below the millisecond, which QDateTime drops
    qint64 docNo = 0;
};

// Sorts rows newest first, exactly as "order by MESSAGE_DATE desc,
// MESSAGE_ID desc, DOC_NO" does.
void SortNewestFirst(std::vector<TOrderedRow>& rows);
