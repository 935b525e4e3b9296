#pragma once
// The pairs of the bodies a writer has taken since its last flush, each
// with its bodies and offsets in the order they came. One probe of an
// open-addressed table per pair of a body, and nothing is sorted until the
// flush.
#include "store/bodyindex/BodyGrams.h"

#include <functional>

class TPendingPostings {
public:
    // Adds doc and its offsets to every pair of body. Numbers must ascend
    // from one body to the next.
    void add(qint64 doc, const QString& body);
    // Calls f(pair, hits) for every pair taken, in pair order.
    void forEach(const std::function<void(TGram, const TPairHits&)>& f) const;
    void clear();

private:
    struct TSlot {
        TGram gram = -1;  // -1: empty (no pair is negative)
        size_t list = 0;  // its bodies: FLists[list]
    };
    TSlot& slotOf(TGram gram);
    void grow();

    std::vector<TSlot> FSlots;
    std::vector<TPairHits> FLists;  // FCount of them in use
    size_t FCount = 0;
};
