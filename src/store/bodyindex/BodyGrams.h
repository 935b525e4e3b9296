#pragma once
// The body index's vocabulary. A body is indexed as the pairs of
// neighbouring characters (code points) it holds, each with the offsets
// at which it stands. A keyword can only be in the bodies that hold every
// pair of its literal pieces, and where those pairs stand in a row decides
// a piece exactly (BodyPattern.h); what offsets cannot decide, LIKE on the
// body does.
//
// Pairs with a blank, a line end or an unpaired surrogate in them are left
// out on both sides: they are the commonest pairs, and a keyword's pieces
// never span a blank (the search turns blanks into "%").
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

using TGram = qint64;
// Document numbers, ascending and unique.
using TDocList = std::vector<qint64>;

// Whether a character ends a pair rather than taking part in one.
inline bool IsGramBreak(char32_t c)
{
    switch (c) {
    case U' ': case U'\t': case U'\r': case U'\n': case U'\f': case U'\v':
    case 0x00A0: case 0x3000:
        return true;
    default:
        return c >= 0xD800 && c <= 0xDFFF;  // an unpaired surrogate
    }
}
inline TGram MakeGram(char32_t a, char32_t b) { return (static_cast<qint64>(a) << 21) | static_cast<qint64>(b); }

// Calls f(pair, offset) for every pair of neighbouring characters of
// text[from, to) in which neither is a break, repeats included, in text
// order; offset counts code points from `from` to the pair's first
// character, as the engine's LIKE counts the characters of a UTF-8 text.
template <typename F>
void ForEachGram(const QString& text, qsizetype from, qsizetype to, F f)
{
    const ushort* const s = text.utf16();
    char32_t previous = U' ';
    quint32 at = 0;  // code points before c
    for (qsizetype i = from; i < to; ++i, ++at) {
        char32_t c = s[i];
        if (QChar::isHighSurrogate(c) && i + 1 < to && QChar::isLowSurrogate(s[i + 1])) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), static_cast<char16_t>(s[i + 1]));
            ++i;
        }
        if (!IsGramBreak(c) && !IsGramBreak(previous)) f(MakeGram(previous, c), at - 1);
        previous = c;
    }
}

// Every pair of a body, sorted and unique.
std::vector<TGram> BodyGrams(const QString& body);

// Where one pair stands in the bodies that hold it: for the i-th body
// docs[i], the offsets at[begin[i], begin[i + 1]), ascending; none for a
// body whose offsets were not kept (see AppendChunk).
struct TPairHits {
    std::vector<qint64> docs;
    std::vector<quint32> begin{0};
    std::vector<quint32> at;

    size_t size() const { return docs.size(); }
    // The offsets of body i.
    const quint32* firstAt(size_t i) const { return at.data() + begin[i]; }
    size_t countAt(size_t i) const { return begin[i + 1] - begin[i]; }
    void addAt(qint64 doc, quint32 offset)
    {
        if (docs.empty() || docs.back() != doc) {
            docs.push_back(doc);
            begin.push_back(begin.back());
        }
        at.push_back(offset);
        ++begin.back();
    }
    void clear()
    {
        docs.clear();
        begin.assign(1, 0);
        at.clear();
    }
};

// A posting row is a run of chunks, each [count][first number][its
// offsets] followed by [number gap][its offsets] for the rest, and a
// body's offsets are [count][first][gaps...], all in LEB128. A chunk
// stands on its own, so one can be appended to a row without reading it.
// A body whose offsets of one pair would take more than
// kMaxOffsetBytes is given with a count of 0: a search reads that body.
struct THitSpan {
    qint64 doc;
    const quint32* at;
    size_t count;
};
void AppendChunk(QByteArray& row, const THitSpan* spans, size_t count);
inline constexpr int kMaxOffsetBytes = 4000;
// Bytes a span adds to a chunk after one for body previousDoc.
int SpanBytes(qint64 previousDoc, const THitSpan& span);

// Collects a pair's rows, in any order, into one TPairHits; given only
// (ascending), the bodies not in it are passed over as they are read.
class TPairHitsReader {
public:
    TPairHitsReader() = default;
    explicit TPairHitsReader(const TDocList* only) : FOnly(only) {}
    // False for bytes that are not a posting row (what the row held is
    // then left out).
    bool addRow(const QByteArray& row);
    TPairHits finish();

private:
    struct TEntry {
        qint64 doc;
        quint32 from, count;  // into FAt
    };
    bool wanted(qint64 doc);

    const TDocList* FOnly = nullptr;
    size_t FOnlyAt = 0;  // where the last body looked up stood in FOnly
    std::vector<TEntry> FEntries;
    std::vector<quint32> FAt;
};

// Set operations on ascending lists.
TDocList IntersectDocs(const TDocList& a, const TDocList& b);
TDocList UniteDocs(const TDocList& a, const TDocList& b);
