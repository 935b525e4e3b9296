#pragma once
// The pairs of the bodies a writer has taken since its last flush, each
// with the numbers of its bodies in the order they came. One probe of an
// open-addressed table per pair of a body: a pair already seen in the same
// body is known by the number stamped on its slot, so a body's repeats cost
// no list entry and nothing is sorted until the flush.
#include "store/bodyindex/BodyGrams.h"

#include <functional>

class TPendingPostings {
public:
    // Adds doc to the list of every pair of body. Numbers must ascend from
    // one body to the next.
    void add(qint64 doc, const QString& body);
    // Calls f(pair, numbers, count) for every pair taken, in pair order.
    void forEach(const std::function<void(TGram, const qint64*, size_t)>& f) const;
    void clear();

private:
    struct TSlot {
        TGram gram = -1;      // -1: empty (no pair is negative)
        qint64 lastDoc = -1;  // the last body that held it
        size_t list = 0;      // its numbers: FLists[list]
    };
    TSlot& slotOf(TGram gram);
    void grow();

    std::vector<TSlot> FSlots;
    std::vector<std::vector<qint64>> FLists;  // FCount of them in use
    size_t FCount = 0;
};
