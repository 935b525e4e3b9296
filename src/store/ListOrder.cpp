#include "store/ListOrder.h"

#include <algorithm>

namespace {
// A UTF-16 unit mapped so that units compare as the code points they are
// part of: a surrogate (above every BMP character but U+E000..U+FFFF in
// UTF-16) is moved above those.
inline int CodePointRank(char16_t u)
{
    if (u >= 0xE000) return u - 0x800;
    if (u >= 0xD800) return u + 0x2000;
    return u;
}
} // namespace

int CompareStoreText(const QString& a, const QString& b)
{
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int x = CodePointRank(i < a.size() ? a.at(i).unicode() : u' ');
        const int y = CodePointRank(i < b.size() ? b.at(i).unicode() : u' ');
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

void SortNewestFirst(std::vector<TOrderedRow>& rows)
{
    std::sort(rows.begin(), rows.end(), [](const TOrderedRow& a, const TOrderedRow& b) {
        if (a.row.MessageDate != b.row.MessageDate) return a.row.MessageDate > b.row.MessageDate;
        if (a.tenthsOfMs != b.tenthsOfMs) return a.tenthsOfMs > b.tenthsOfMs;
        const int id = CompareStoreText(a.row.MessageId, b.row.MessageId);
        if (id != 0) return id > 0;
        return a.docNo < b.docNo;
    });
}
