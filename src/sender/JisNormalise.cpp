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
        const char16_t u = MapUnit(text[i].unicode());
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
                AppendCodePoint(out, MapCodePoint(QChar::surrogateToUcs4(u, text[i + 1].unicode())));
                ++i;
            }
            continue;
        }
        if (QChar::isLowSurrogate(u)) continue;
        AppendCodePoint(out, MapCodePoint(u));
    }
    return out;
}
