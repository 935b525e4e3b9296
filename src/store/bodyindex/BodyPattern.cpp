/*
 * Turns a LIKE pattern into the segments, pieces and pairs that CoverPieces and MatchesAtOffsets
 * work on. One pass over the code points drives two nested steps: endPiece turns the current
 * literal run into pairs, and endSegment calls it before storing the segment. Both can clear the
 * shared exact flag but not set it, so one undecidable piece makes the whole pattern inexact while
 * its usable pairs still narrow.
 */
#include "store/bodyindex/BodyPattern.h"

namespace {
// Piece offsets count characters, so a surrogate pair must take one position, not two.
std::vector<char32_t> CodePoints(const QString& text)
{
    std::vector<char32_t> out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text.at(i + 1).unicode());
            ++i;
        }
        out.push_back(c);  // a lone surrogate stays itself: a break
    }
    return out;
}
} // namespace

TBodyPattern ParseBodyPattern(const QString& likePattern)
{
    TBodyPattern p;
    const std::vector<char32_t> cps = CodePoints(likePattern);
    bool exact = !cps.empty() && cps.front() == U'%' && cps.back() == U'%';
    TBodyPattern::TSegment seg;
    std::vector<char32_t> run;  // the literal piece being read
    quint32 runStart = 0;
    bool lastWasWild = false;   // the segment so far ends in "_"
    bool endsWild = false;      // the last segment did

    auto endPiece = [&] {
        if (run.empty()) return;
        TBodyPattern::TPiece piece;
        piece.offset = runStart;
        bool indexed = run.size() >= 2;
        for (size_t i = 1; i < run.size(); ++i) {
            if (IsGramBreak(run[i - 1]) || IsGramBreak(run[i])) {
                indexed = false;
                continue;
            }
            const TGram g = MakeGram(run[i - 1], run[i]);
            piece.pairs.push_back(g);
            p.grams.push_back(g);
        }
        if (!indexed) exact = false;
        for (quint32 i = 0; i < piece.pairs.size(); ++i) piece.tested.push_back(i);
        seg.pieces.push_back(std::move(piece));
        run.clear();
    };
    auto endSegment = [&] {
        endPiece();
        // Nothing was read: a "%" at either end, or two in a row.
        if (seg.length == 0) return;
        // A "_" closing a segment that another follows is there: the
        // next segment stands after it.
        if (seg.pieces.empty()) exact = false;
        // Each later segment overwrites this, so "%ab_%" ends up inexact but "%ab_%cd%" stays
        // exact.
        endsWild = lastWasWild;
        p.segments.push_back(std::move(seg));
        seg = {};
    };
    for (const char32_t c : cps) {
        if (c == U'%') {
            endSegment();
            lastWasWild = false;
            continue;
        }
        if (c == U'_') {
            endPiece();
            lastWasWild = true;
        } else {
            // Read before the length grows: in "%ab_cd%" the pieces get offsets 0 and 3, and the
            // segment length 5.
            if (run.empty()) runStart = seg.length;
            run.push_back(c);
            lastWasWild = false;
        }
        ++seg.length;
    }
    endSegment();
    // GramIndex looks pairs up by binary search, which needs this order.
    std::sort(p.grams.begin(), p.grams.end());
    p.grams.erase(std::unique(p.grams.begin(), p.grams.end()), p.grams.end());
    p.exact = exact && !endsWild && !p.segments.empty();
    return p;
}
