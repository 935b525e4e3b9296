/*
 * Turns bodies into sorted pair lists, packs the offsets of a pair into posting rows and unpacks
 * such rows again. Numbers ascend within a chunk, so rows hold differences, and SpanBytes has to
 * count just what AppendChunk writes for a span. On the way back, addRow gathers entries in
 * FEntries and FAt, and finish merges them into one TPairHits and empties both. The set operations
 * rely on the same ascending order.
 */
#include "store/bodyindex/BodyGrams.h"

#include <algorithm>
#include <iterator>

namespace {
void SortUnique(std::vector<TGram>& v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}
} // namespace

// Offsets are dropped here, so repeats collapse: "abab" yields ab, ba, ab and comes back as two
// pairs.
std::vector<TGram> BodyGrams(const QString& body)
{
    std::vector<TGram> grams;
    ForEachGram(body, 0, body.size(), [&](TGram g, quint32) { grams.push_back(g); });
    SortUnique(grams);
    return grams;
}

namespace {
void PutVarint(QByteArray& out, quint64 v)
{
    // The low seven bits go first, with the high bit set while more follow: 300 becomes 0xAC 0x02.
    while (v >= 0x80) {
        out.append(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.append(static_cast<char>(v));
}

int VarintBytes(quint64 v)
{
    // Zero still takes one byte.
    int n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

// Reads one LEB128 number at p, moving p past it; false when it runs past
// end or past 64 bits.
bool GetVarint(const uchar*& p, const uchar* end, quint64* v)
{
    *v = 0;
    for (int shift = 0; p < end && shift <= 63; shift += 7) {
        const uchar byte = *p++;
        *v |= static_cast<quint64>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

// Moves p past n numbers without their values (a body not asked for).
bool SkipVarints(const uchar*& p, const uchar* end, quint64 n)
{
    // Only the last byte of a number has its high bit clear, so counting those bytes counts
    // numbers.
    for (; n > 0 && p < end; ++p)
        if (!(*p & 0x80)) --n;
    return n == 0;
}
} // namespace

int SpanBytes(qint64 previousDoc, const THitSpan& span)
{
    // After body 10, a span for body 15 with offsets 3 and 200 takes 5 bytes: one each for gap 5,
    // count 2 and offset 3, two for gap 197. The chunk's own leading count is not included.
    int bytes = VarintBytes(static_cast<quint64>(span.doc - previousDoc)) + VarintBytes(span.count);
    if (span.count == 0) return bytes;
    bytes += VarintBytes(span.at[0]);
    for (size_t i = 1; i < span.count; ++i) bytes += VarintBytes(span.at[i] - span.at[i - 1]);
    return bytes;
}

void AppendChunk(QByteArray& row, const THitSpan* spans, size_t count)
{
    // addRow refuses a chunk with a count of 0, so nothing is written for no spans.
    if (count == 0) return;
    PutVarint(row, count);
    for (size_t s = 0; s < count; ++s) {
        const THitSpan& span = spans[s];
        PutVarint(row, static_cast<quint64>(s == 0 ? span.doc : span.doc - spans[s - 1].doc));
        PutVarint(row, span.count);
        for (size_t i = 0; i < span.count; ++i) PutVarint(row, i == 0 ? span.at[0] : span.at[i] - span.at[i - 1]);
    }
}

bool TPairHitsReader::addRow(const QByteArray& row)
{
    // A damaged row is undone as a whole, including its chunks already decoded, while earlier rows
    // stay.
    const size_t entriesBefore = FEntries.size(), atBefore = FAt.size();
    auto fail = [&] {
        FEntries.resize(entriesBefore);
        FAt.resize(atBefore);
        return false;
    };
    const auto* p = reinterpret_cast<const uchar*>(row.constData());
    const uchar* const end = p + row.size();
    // Each number takes at least one byte, so a count above the row's size cannot be true. Testing
    // this before FAt grows keeps damaged bytes from asking for huge memory.
    const auto most = static_cast<quint64>(row.size());
    while (p < end) {
        quint64 count = 0;
        if (!GetVarint(p, end, &count) || count == 0 || count > most) return fail();
        qint64 doc = 0;
        for (quint64 d = 0; d < count; ++d) {
            quint64 gap = 0, offsets = 0;
            if (!GetVarint(p, end, &gap) || !GetVarint(p, end, &offsets) || offsets > most) return fail();
            doc = d == 0 ? static_cast<qint64>(gap) : doc + static_cast<qint64>(gap);
            if (!wanted(doc)) {
                // The next body's gap stands after these offsets, so they must be stepped over
                // even when unwanted.
                if (!SkipVarints(p, end, offsets)) return fail();
                continue;
            }
            const auto from = static_cast<quint32>(FAt.size());
            FAt.resize(from + offsets);
            // Taken after the resize, which may move the buffer.
            quint32* out = FAt.data() + from;
            quint64 value = 0;
            for (quint64 i = 0; i < offsets; ++i) {
                quint64 v = 0;
                if (p < end && *p < 0x80) v = *p++;  // most gaps take one byte
                else if (!GetVarint(p, end, &v) || v > 0xFFFFFFFFULL) return fail();
                value = i == 0 ? v : value + v;
                // Both parts of the sum fit 32 bits, so it cannot wrap in 64 bits before this
                // test.
                if (value > 0xFFFFFFFFULL) return fail();
                out[i] = static_cast<quint32>(value);
            }
            FEntries.push_back({doc, from, static_cast<quint32>(offsets)});
        }
    }
    return true;
}

// FOnlyAt is kept between calls and starts over when a chunk begins lower. With {5, 9, 40}, asking
// for 7 stops at 9 and says no; asking for 9 next finds it there at once.
bool TPairHitsReader::wanted(qint64 doc)
{
    if (!FOnly) return true;
    const TDocList& only = *FOnly;
    // Bodies come ascending within a chunk: search on from the last one,
    // a few steps first (the next is mostly near).
    if (FOnlyAt > 0 && only[FOnlyAt - 1] >= doc) FOnlyAt = 0;
    for (int step = 0; step < 8 && FOnlyAt < only.size() && only[FOnlyAt] < doc; ++step) ++FOnlyAt;
    if (FOnlyAt < only.size() && only[FOnlyAt] < doc)
        FOnlyAt = static_cast<size_t>(std::lower_bound(only.begin() + static_cast<qsizetype>(FOnlyAt), only.end(), doc) - only.begin());
    return FOnlyAt < only.size() && only[FOnlyAt] == doc;
}

TPairHits TPairHitsReader::finish()
{
    // Rows come in key order, mostly: then each body is one entry, and its
    // offsets already stand in FAt in that order.
    const bool single = std::adjacent_find(FEntries.begin(), FEntries.end(), [](const TEntry& a, const TEntry& b) {
                            return a.doc >= b.doc;
                        }) == FEntries.end();
    // addRow appends entries and offsets together, so each entry starts where the one before
    // ended. Pushing the ends after the initial 0 is enough: counts 2 and 3 give 0, 2, 5.
    if (single) {
        TPairHits hits;
        hits.docs.reserve(FEntries.size());
        hits.begin.reserve(FEntries.size() + 1);
        for (const TEntry& e : FEntries) {
            hits.docs.push_back(e.doc);
            hits.begin.push_back(e.from + e.count);
        }
        hits.at = std::move(FAt);
        FEntries.clear();
        FAt.clear();
        return hits;
    }
    const bool sorted = std::is_sorted(FEntries.begin(), FEntries.end(),
                                       [](const TEntry& a, const TEntry& b) { return a.doc < b.doc; });
    // Stable, so the pieces of one body keep their reading order and can often be joined without
    // sorting offsets.
    if (!sorted)
        std::stable_sort(FEntries.begin(), FEntries.end(), [](const TEntry& a, const TEntry& b) { return a.doc < b.doc; });
    TPairHits hits;
    hits.docs.reserve(FEntries.size());
    hits.begin.reserve(FEntries.size() + 1);
    hits.at.reserve(FAt.size());
    for (size_t e = 0; e < FEntries.size();) {
        const qint64 doc = FEntries[e].doc;
        const size_t from = hits.at.size();
        bool inOrder = true;
        // A body cut over several chunks, or given twice by two writers'
        // rows, is one body.
        for (; e < FEntries.size() && FEntries[e].doc == doc; ++e) {
            const quint32* first = FAt.data() + FEntries[e].from;
            if (hits.at.size() > from && *first <= hits.at.back()) inOrder = false;
            hits.at.insert(hits.at.end(), first, first + FEntries[e].count);
        }
        // {3, 9} followed by {12} is joined as it stands; followed by {9, 12} it is sorted and
        // made unique, giving {3, 9, 12}. Work starts at from, leaving earlier bodies alone.
        if (!inOrder) {
            std::sort(hits.at.begin() + static_cast<qsizetype>(from), hits.at.end());
            hits.at.erase(std::unique(hits.at.begin() + static_cast<qsizetype>(from), hits.at.end()), hits.at.end());
        }
        hits.docs.push_back(doc);
        hits.begin.push_back(static_cast<quint32>(hits.at.size()));
    }
    FEntries.clear();
    FAt.clear();
    return hits;
}

TDocList IntersectDocs(const TDocList& a, const TDocList& b)
{
    TDocList out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

// The reserved sum is the most the result can hold, reached when the lists share no number.
TDocList UniteDocs(const TDocList& a, const TDocList& b)
{
    TDocList out;
    out.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}
