#pragma once
// A body keyword's LIKE pattern as the body index tests it. The pattern is
// cut at "%" into segments, which must stand in the body in their order
// without overlapping; a segment is cut at "_" into literal pieces at fixed
// offsets from its start. A piece of two or more characters whose pairs
// are all indexed stands wherever its first pair does and every next pair
// follows at the next offset, so a body's offsets decide such a pattern
// exactly. A pattern with any other piece (one character, a tab or line
// end, a lone surrogate), a segment of "_" only, a "_" at its very end
// (which would need the body's length) or no "%" at either end is not
// exact: the index only narrows it, and LIKE on the body decides.
#include "store/bodyindex/BodyGrams.h"

#include <QString>
#include <vector>

struct TBodyPattern {
    struct TPiece {
        quint32 offset = 0;        // from the segment's start, in characters
        std::vector<TGram> pairs;  // in text order: pairs[i] stands at offset + i
        // The pairs the offsets test (indices into pairs, ascending): all
        // of them, or a subset that still covers every character.
        std::vector<quint32> tested;
    };
    struct TSegment {
        quint32 length = 0;  // characters, "_" included
        std::vector<TPiece> pieces;
    };
    std::vector<TSegment> segments;  // the non-empty ones, in order
    // Every indexed pair of the literal pieces, sorted and unique: a body
    // that matches holds them all. Empty: the pattern cannot be narrowed.
    std::vector<TGram> grams;
    bool exact = false;  // offsets decide it (then grams is not empty)
};

TBodyPattern ParseBodyPattern(const QString& likePattern);

// Leaves an exact pattern testing only as many of its pairs as cover every
// character of each piece (the first and last pair, and never two
// neighbours both left out), those with the least cost(pair) summed; a
// pair already kept for another piece costs nothing. grams becomes the
// kept pairs. Where the kept pairs stand at their offsets each character
// is where the piece wants it, so the offsets still decide exactly, and
// the posting lists of the pairs left out need not be read. A pattern
// that is not exact keeps all its pairs: every one narrows.
template <typename Cost>
void CoverPieces(TBodyPattern& pattern, Cost cost);

// The offsets at which one pair stands in one body, ascending.
struct TOffsets {
    const quint32* at = nullptr;
    size_t count = 0;
};

// Whether a body matches an exact pattern, given offsetsOf(i): the offsets
// of pattern.grams[i] in that body.
template <typename F>
bool MatchesAtOffsets(const TBodyPattern& pattern, F offsetsOf);

// --- implementation of the template ---
#include <algorithm>

namespace BodyPatternDetail {
inline bool Holds(const TOffsets& o, quint32 at) { return std::binary_search(o.at, o.at + o.count, at); }
inline size_t GramIndex(const TBodyPattern& p, TGram g)
{
    return static_cast<size_t>(std::lower_bound(p.grams.begin(), p.grams.end(), g) - p.grams.begin());
}
} // namespace BodyPatternDetail

template <typename F>
bool MatchesAtOffsets(const TBodyPattern& pattern, F offsetsOf)
{
    using namespace BodyPatternDetail;
    quint64 end = 0;  // where the segment before ended
    for (const TBodyPattern::TSegment& seg : pattern.segments) {
        const TBodyPattern::TPiece& lead = seg.pieces.front();
        const TOffsets anchor = offsetsOf(GramIndex(pattern, lead.pairs.front()));
        // The leftmost place for each segment leaves the most room for the
        // ones after it, so the first that fits is the one to take.
        const quint64 least = end + lead.offset;
        const quint32* a = std::lower_bound(anchor.at, anchor.at + anchor.count, least,
                                            [](quint32 v, quint64 l) { return v < l; });
        bool found = false;
        for (; a != anchor.at + anchor.count && !found; ++a) {
            const quint32 start = *a - lead.offset;
            found = true;
            for (const TBodyPattern::TPiece& piece : seg.pieces) {
                for (size_t k = 0; k < piece.tested.size() && found; ++k) {
                    const quint32 i = piece.tested[k];
                    if (&piece == &lead && i == 0) continue;
                    found = Holds(offsetsOf(GramIndex(pattern, piece.pairs[i])), start + piece.offset + i);
                }
                if (!found) break;
            }
            if (found) end = static_cast<quint64>(start) + seg.length;
        }
        if (!found) return false;
    }
    return true;
}

template <typename Cost>
void CoverPieces(TBodyPattern& pattern, Cost cost)
{
    if (!pattern.exact) return;
    std::vector<TGram> kept;
    for (TBodyPattern::TSegment& seg : pattern.segments) {
        for (TBodyPattern::TPiece& piece : seg.pieces) {
            const size_t n = piece.pairs.size();
            if (n == 0) continue;
            // best[i]: the least cost of pairs 0..i with pair i kept; the
            // pair kept before it is i - 1 or i - 2.
            std::vector<double> best(n);
            std::vector<size_t> from(n, 0);
            for (size_t i = 0; i < n; ++i) {
                const TGram g = piece.pairs[i];
                const double own = std::find(kept.begin(), kept.end(), g) != kept.end() ? 0.0 : static_cast<double>(cost(g));
                if (i == 0) {
                    best[i] = own;
                } else if (i == 1 || best[i - 1] <= best[i - 2]) {
                    best[i] = own + best[i - 1];
                    from[i] = i - 1;
                } else {
                    best[i] = own + best[i - 2];
                    from[i] = i - 2;
                }
            }
            piece.tested.clear();
            for (size_t i = n - 1;; i = from[i]) {
                piece.tested.push_back(static_cast<quint32>(i));
                kept.push_back(piece.pairs[i]);
                if (i == 0) break;
            }
            std::reverse(piece.tested.begin(), piece.tested.end());
        }
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    pattern.grams = std::move(kept);
}
