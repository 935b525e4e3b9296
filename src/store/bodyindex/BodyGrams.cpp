/*
 * Turns bodies and LIKE patterns into sets of character pairs, and packs the document numbers
 * filed under a pair into bytes and back. DecodeDocs returns numbers in stored order, so a list
 * read from several chunks has to go through NormaliseDocs before IntersectDocs or UniteDocs,
 * which rely on ascending input.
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

std::vector<TGram> BodyGrams(const QString& body)
{
    std::vector<TGram> grams;
    ForEachGram(body, 0, body.size(), [&](TGram g) { grams.push_back(g); });
    SortUnique(grams);
    return grams;
}

std::vector<TGram> PatternGrams(const QString& pattern)
{
    std::vector<TGram> grams;
    qsizetype start = 0;
    // Runs one step past the end so that the last piece is closed like the others. "%ab_cd%"
    // yields the pairs ab and cd but not bc, since "_" stands for a character between them.
    for (qsizetype i = 0; i <= pattern.size(); ++i) {
        if (i < pattern.size() && pattern.at(i) != QLatin1Char('%') && pattern.at(i) != QLatin1Char('_')) continue;
        ForEachGram(pattern, start, i, [&](TGram g) { grams.push_back(g); });
        start = i + 1;
    }
    SortUnique(grams);
    return grams;
}

namespace {
// Seven bits a byte, lowest first, the high bit meaning more follow: 300 becomes AC 02.
void PutVarint(QByteArray& out, quint64 v)
{
    while (v >= 0x80) {
        out.append(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.append(static_cast<char>(v));
}

bool GetVarint(const QByteArray& in, qsizetype& at, quint64* v)
{
    *v = 0;
    // Shifts 0 to 63 allow ten bytes, enough for 64 bits. Input that ends inside a number, or runs
    // longer, gives false.
    for (int shift = 0; at < in.size() && shift <= 63; shift += 7) {
        const auto byte = static_cast<unsigned char>(in.at(at++));
        *v |= static_cast<quint64>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}
} // namespace

// docs must ascend, as the gaps are stored unsigned: 5, 9, 300 is written as 3, 5, 4, 291. An
// empty chunk is not written because DecodeDocs rejects a count of 0.
void AppendChunk(QByteArray& row, const qint64* docs, size_t count)
{
    if (count == 0) return;
    PutVarint(row, count);
    PutVarint(row, static_cast<quint64>(docs[0]));
    for (size_t i = 1; i < count; ++i) PutVarint(row, static_cast<quint64>(docs[i] - docs[i - 1]));
}

bool DecodeDocs(const QByteArray& row, TDocList& out)
{
    const size_t before = out.size();
    qsizetype at = 0;
    while (at < row.size()) {
        quint64 count = 0, value = 0;
        // Each number takes at least one byte, so a count above the row's size cannot be genuine
        // and is refused before the loop trusts it.
        if (!GetVarint(row, at, &count) || count == 0 || count > static_cast<quint64>(row.size()) ||
            !GetVarint(row, at, &value)) {
            out.resize(before);
            return false;
        }
        out.push_back(static_cast<qint64>(value));
        for (quint64 i = 1; i < count; ++i) {
            quint64 gap = 0;
            if (!GetVarint(row, at, &gap)) {
                out.resize(before);
                return false;
            }
            value += gap;
            out.push_back(static_cast<qint64>(value));
        }
    }
    return true;
}

TDocList IntersectDocs(const TDocList& a, const TDocList& b)
{
    TDocList out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

TDocList UniteDocs(const TDocList& a, const TDocList& b)
{
    TDocList out;
    out.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

void NormaliseDocs(TDocList& docs)
{
    std::sort(docs.begin(), docs.end());
    docs.erase(std::unique(docs.begin(), docs.end()), docs.end());
}
