/*
 * Gathers the hits of each gram in memory until they are read out in gram order. An open-addressed
 * table maps a gram to a number, and that number picks its hit list, so the table can be rebuilt
 * or the slots sorted without moving a list.
 */
#include "store/bodyindex/PendingPostings.h"

#include <algorithm>

namespace {
constexpr size_t kFirstSlots = 1 << 14;

size_t Home(TGram gram, size_t mask)
{
    return static_cast<size_t>((static_cast<quint64>(gram) * 0x9E3779B97F4A7C15ULL) >> 24) & mask;
}
} // namespace

TPendingPostings::TSlot& TPendingPostings::slotOf(TGram gram)
{
    // Keeps the table at most half full, so the probe below meets an empty slot and ends. With
    // 16384 slots the check first fires at FCount 8192, since 8193 * 2 exceeds 16384. Growing
    // invalidates slot references returned earlier.
    if ((FCount + 1) * 2 > FSlots.size()) grow();
    const size_t mask = FSlots.size() - 1;
    for (size_t at = Home(gram, mask);; at = (at + 1) & mask) {
        TSlot& slot = FSlots[at];
        if (slot.gram == gram) return slot;
        if (slot.gram == -1) {
            if (FLists.size() <= FCount) FLists.resize(FCount + 1);
            slot.gram = gram;
            slot.list = FCount++;
            return slot;
        }
    }
}

void TPendingPostings::grow()
{
    std::vector<TSlot> old;
    old.swap(FSlots);
    FSlots.assign(std::max(kFirstSlots, old.size() * 2), TSlot{});
    const size_t mask = FSlots.size() - 1;
    for (const TSlot& slot : old) {
        if (slot.gram == -1) continue;
        size_t at = Home(slot.gram, mask);
        while (FSlots[at].gram != -1) at = (at + 1) & mask;
        FSlots[at] = slot;
    }
}

void TPendingPostings::add(qint64 doc, const QString& body)
{
    ForEachGram(body, 0, body.size(), [&](TGram g, quint32 at) {
        const size_t list = slotOf(g).list;
        FLists[list].addAt(doc, at);
    });
}

void TPendingPostings::forEach(const std::function<void(TGram, const TPairHits&)>& f) const
{
    std::vector<const TSlot*> taken;
    taken.reserve(FCount);
    for (const TSlot& slot : FSlots)
        if (slot.gram != -1) taken.push_back(&slot);
    std::sort(taken.begin(), taken.end(), [](const TSlot* a, const TSlot* b) { return a->gram < b->gram; });
    for (const TSlot* slot : taken) f(slot->gram, FLists[slot->list]);
}

void TPendingPostings::clear()
{
    if (FCount == 0) return;
    std::fill(FSlots.begin(), FSlots.end(), TSlot{});
    // The emptied lists stay in FLists, and slotOf hands them out again from number 0.
    for (size_t i = 0; i < FCount; ++i) FLists[i].clear();
    FCount = 0;
}
