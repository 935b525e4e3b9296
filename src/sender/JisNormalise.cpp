/*
 * Prepares text for ISO-2022-JP in two independent ways. NormaliseForJis walks the UTF-16 units,
 * replaces single units first and whole code points second, and writes the result back as UTF-16.
 * WidenHalfwidthKana looks up each half-width kana in a table and looks one unit ahead for a sound
 * mark to join. Characters without a mapping pass through both unchanged, apart from unpaired
 * surrogates in the first.
 */
#include "sender/JisNormalise.h"

namespace {
char16_t MapUnit(char16_t u)
{
    switch (u) {
    case 0x2014: return 0x2015;
    case 0x203E: return 0xFFE3;
    case 0x2225: return 0x2016;
    case 0xFF0D: return 0x2212;
    case 0xFF5E: return 0x301C;
    case 0xFFE0: return 0x00A2;
    case 0xFFE1: return 0x00A3;
    case 0xFFE2: return 0x00AC;
    default: return u;
    }
}

char32_t MapCodePoint(char32_t c)
{
    switch (c) {
    case 0x525D: return 0x5265;
    case 0x5861: return 0x586B;
    case 0x9830: return 0x982C;
    case 0x20B9F: return 0x53F1;
    default: return c;
    }
}

void AppendCodePoint(QString& out, char32_t c)
{
    if (c > 0xFFFF) {
        // U+20B9F less 0x10000 is 0x10B9F: the upper bits, 0x42, give 0xD842 and the low ten,
        // 0x39F, give 0xDF9F.
        out += QChar(char16_t(0xD800 + ((c - 0x10000) >> 10)));
        out += QChar(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
        out += QChar(char16_t(c));
    }
}
} // namespace

QString NormaliseForJis(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        // MapUnit has no entry for surrogates, so the halves of a pair arrive unchanged at the
        // tests below.
        const char16_t u = MapUnit(text[i].unicode());
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
                AppendCodePoint(out, MapCodePoint(QChar::surrogateToUcs4(u, text[i + 1].unicode())));
                // The low half is used up here; without this step the next pass would look at it
                // again as an unpaired one.
                ++i;
            }
            continue;
        }
        if (QChar::isLowSurrogate(u)) continue;
        AppendCodePoint(out, MapCodePoint(u));
    }
    return out;
}

namespace {
// Full-width forms of U+FF61 to U+FF9F, in order.
constexpr char16_t kFullwidthKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};
// The table is indexed by u - 0xFF61, so it needs exactly 63 entries; a missing one would let the
// last kana read past its end.
static_assert(sizeof kFullwidthKana / sizeof kFullwidthKana[0] == 0xFF9F - 0xFF61 + 1);

// The kana with the mark joined, or 0 where JIS X 0208 has no such kana.
// kana is a full-width form from the table above, so never already voiced.
char16_t Joined(char16_t kana, char16_t mark)
{
    const bool ka = kana >= 0x30AB && kana <= 0x30C8 && kana != 0x30C3;  // カ to ト, not ッ
    const bool ha = kana >= 0x30CF && kana <= 0x30DB;                    // ハ ヒ フ ヘ ホ
    if (mark == 0xFF9E) {
        if (kana == 0x30A6) return 0x30F4;  // ヴ
        // Unicode puts the voiced form right after the plain one and, for the ha row, the
        // semi-voiced form after that: U+30CF gives U+30D0 or U+30D1.
        if (ka || ha) return char16_t(kana + 1);
    }
    if (mark == 0xFF9F && ha) return char16_t(kana + 2);
    return 0;
}
} // namespace

QString WidenHalfwidthKana(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0xFF61 || u > 0xFF9F) {
            out += text[i];
            continue;
        }
        const char16_t kana = kFullwidthKana[u - 0xFF61];
        if (i + 1 < text.size()) {
            const char16_t next = text[i + 1].unicode();
            if (next == 0xFF9E || next == 0xFF9F) {
                // When nothing joins, the kana is written alone and the next pass widens the mark
                // by itself, so ｱﾞ becomes ア゛.
                if (const char16_t joined = Joined(kana, next)) {
                    out += QChar(joined);
                    ++i;
                    continue;
                }
            }
        }
        out += QChar(kana);
    }
    return out;
}
