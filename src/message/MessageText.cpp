/*
 * Turns the raw bytes of a mail into Unicode text and adds small helpers for months, lines and
 * dates. DecodeCharset maps the charset label to a converter and hands the bytes to IconvDecode,
 * which takes the converter from a per-thread cache. ISO-2022-JP goes through JisToCp932 first,
 * and a missing or unknown label can end in GuessDecode. A strict conversion gives up at the first
 * bad byte, which is how guessing tells charsets apart, while a lenient one marks the byte and
 * goes on.
 */
#include "message/MessageText.h"
#include "message/GMimeSupport.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <iconv.h>

// The name may sit anywhere in the token, so "5-Sep-2023" gives "09".
QString MonthNumberFromName(const QString& token)
{
    // First match wins; "June" before "July" matters only through the order.
    static const struct {
        const char* words[2];
        const char* number;
    } kMonths[] = {
        {{"January", "Jan"}, "01"},  {{"February", "Feb"}, "02"}, {{"March", "Mar"}, "03"},
        {{"April", "Apr"}, "04"},    {{"May", nullptr}, "05"},    {{"June", "Jun"}, "06"},
        {{"July", "Jul"}, "07"},     {{"August", "Aug"}, "08"},   {{"September", "Sep"}, "09"},
        {{"October", "Oct"}, "10"},  {{"November", "Nov"}, "11"}, {{"December", "Dec"}, "12"},
    };
    for (const auto& m : kMonths) {
        // May has no shorter form; its second entry is null and has to be skipped.
        for (const char* w : m.words)
            if (w && token.contains(QLatin1String(w), Qt::CaseInsensitive)) return QString::fromLatin1(m.number);
    }
    return QStringLiteral("0");
}

namespace {

// Opening a converter costs more than converting a typical body, so each
// charset keeps its converter for the life of the thread. (iconv_t)-1 when
// the charset is unknown.
iconv_t CachedIconv(const char* charset)
{
    // A converter holds state that two threads must not share, hence one cache per thread. The
    // destructor closes the converters when the thread ends and passes over failed opens.
    struct TCache {
        std::map<QByteArray, iconv_t> converters;
        ~TCache()
        {
            for (auto& [name, cd] : converters)
                if (cd != (iconv_t)-1) iconv_close(cd);
        }
    };
    thread_local TCache cache;
    const QByteArray key(charset);
    auto it = cache.converters.find(key);
    // A failed open is stored too, so an unknown charset is tried once per thread and not for each
    // mail.
    if (it == cache.converters.end()) {
        EnsureGMime();
        it = cache.converters.emplace(key, iconv_open("UTF-8", g_mime_charset_iconv_name(charset))).first;
    }
    // An earlier call may have stopped in the middle of its input, and the state left behind would
    // garble this one.
    if (it->second != (iconv_t)-1) iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // fresh state
    return it->second;
}

// Converts with iconv. strict: any invalid or incomplete sequence fails the
// whole conversion (ok = false); otherwise each bad byte becomes U+FFFD.
QString IconvDecode(const QByteArray& bytes, const char* charset, bool strict, bool* ok)
{
    if (ok) *ok = true;
    if (bytes.isEmpty()) return {};
    iconv_t cd = CachedIconv(charset);
    if (cd == (iconv_t)-1) {
        if (ok) *ok = false;
        return {};
    }
    QByteArray out;
    out.reserve(bytes.size() * 3 / 2 + 16);
    char buf[8192];
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    bool good = true;
    // Each pass fills buf at most once. E2BIG only says that buf is full, so the next pass
    // continues where iconv left the input pointer.
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        // Output produced before an error is valid, so it is kept before the result is looked at.
        out.append(buf, static_cast<int>(o - buf));
        if (r != (size_t)-1) continue;
        if (errno == E2BIG) continue;
        good = false;
        if (strict) break;
        out.append("\xEF\xBF\xBD");
        if (errno == EINVAL) break;  // incomplete sequence at the end
        // Skipping a single byte and resetting the state lets a good character right behind the
        // bad byte still be read.
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Fetches what a converter may still hold back at the end of the input; without it the last
    // character could be lost.
    if (good || !strict) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        iconv(cd, nullptr, nullptr, &o, &oLeft);
        out.append(buf, static_cast<int>(o - buf));
    }
    if (ok) *ok = good;
    if (strict && !good) return {};
    return QString::fromUtf8(out);
}

// The length is passed along, so a zero byte fails the check instead of ending it early.
bool IsValidUtf8(const QByteArray& bytes)
{
    return g_utf8_validate(bytes.constData(), bytes.size(), nullptr);
}

// ISO-2022-JP rewritten as CP932 bytes, so that one CP932 decode covers JIS
// X 0208 with the vendor rows (circled digits and the like) that Japanese
// mailers put into "ISO-2022-JP" mail. ok is false when the input is not
// well-formed; bytes that do not fit are passed on as they are.
QByteArray JisToCp932(const QByteArray& in, bool* ok)
{
    enum class Mode { Ascii, Kanji, Katakana };
    Mode mode = Mode::Ascii;
    bool good = true;
    QByteArray out;
    out.reserve(in.size());
    const int n = in.size();
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == 0x1B) {
            const QByteArray seq = in.mid(i + 1, 3);
            // i += 2 and the loop's own step together skip a three-byte escape; the four-byte
            // forms below need 3. Near the end of the input seq is shorter and simply does not
            // match.
            if (seq.startsWith("(B") || seq.startsWith("(J")) { mode = Mode::Ascii; i += 2; continue; }
            if (seq.startsWith("$B") || seq.startsWith("$@")) { mode = Mode::Kanji; i += 2; continue; }
            if (seq.startsWith("(I")) { mode = Mode::Katakana; i += 2; continue; }
            if (seq == "$(B" || seq == "$(@") { mode = Mode::Kanji; i += 3; continue; }
            good = false;
            out.append(static_cast<char>(c));
            continue;
        }
        // Shift Out selects half-width katakana and Shift In returns to ASCII, besides the ESC
        // sequences above.
        if (c == 0x0E) { mode = Mode::Katakana; continue; }
        if (c == 0x0F) { mode = Mode::Ascii; continue; }
        if (c == '\r' || c == '\n') {
            mode = Mode::Ascii;  // every line starts in ASCII
            out.append(static_cast<char>(c));
            continue;
        }
        if (c >= 0x80) good = false;
        if (mode == Mode::Kanji && c >= 0x21 && c <= 0x7E) {
            if (i + 1 >= n) { good = false; break; }
            const unsigned char c2 = static_cast<unsigned char>(in[i + 1]);
            // Only the first byte is passed on. The second gets its own turn in the loop, so a
            // line break or escape there still takes effect.
            if (c2 < 0x21 || c2 > 0x7E) { good = false; out.append(static_cast<char>(c)); continue; }
            ++i;
            // Two JIS rows share one lead byte. Hex 24 22 gives s1 = (25 >> 1) + 70 = 82 and, the
            // row being even, s2 = 22 + 7E = A0. From row 5F on the larger offset jumps from 9F to
            // E0, past the single-byte katakana.
            const unsigned char s1 = static_cast<unsigned char>(((c + 1) >> 1) + (c <= 0x5E ? 0x70 : 0xB0));
            // Odd rows use the lower trail bytes and must leave out hex 7F: 5F becomes 7E, but 60
            // becomes 80.
            const unsigned char s2 = static_cast<unsigned char>(c2 + ((c & 1) ? (c2 >= 0x60 ? 0x20 : 0x1F) : 0x7E));
            out.append(static_cast<char>(s1));
            out.append(static_cast<char>(s2));
            continue;
        }
        if (mode == Mode::Katakana && c >= 0x21 && c <= 0x5F) {
            // CP932 has half-width katakana as single bytes, so hex 31 becomes B1.
            out.append(static_cast<char>(c + 0x80));
            continue;
        }
        out.append(static_cast<char>(c));
    }
    if (ok) *ok = good;
    return out;
}

// Strict mode needs both steps to succeed: well-formed escapes and pairs, then characters that
// CP932 knows.
QString DecodeJis(const QByteArray& bytes, bool strict)
{
    bool wellFormed = false;
    const QByteArray sjis = JisToCp932(bytes, &wellFormed);
    if (strict && !wellFormed) return {};
    bool ok = false;
    const QString text = IconvDecode(sjis, "CP932", strict, &ok);
    return strict && !ok ? QString() : text;
}

// No usable charset: take the first reading that decodes without error.
QString GuessDecode(const QByteArray& bytes)
{
    // UTF-8 comes first because its byte patterns are strict enough that text in another charset
    // rarely passes.
    if (IsValidUtf8(bytes)) return QString::fromUtf8(bytes);
    bool ok = false;
    for (const char* cs : {"CP932", "EUC-JP-MS"}) {
        const QString t = IconvDecode(bytes, cs, true, &ok);
        if (ok) return t;
    }
    // The last resort is lenient, so bytes that CP1252 leaves undefined do not discard the rest of
    // the text.
    return IconvDecode(bytes, "CP1252", false, nullptr);
}

bool IsSevenBit(const QByteArray& bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

} // namespace

QString JisToUnicode(const QByteArray& bytes)
{
    return DecodeJis(bytes, true);
}

QString DecodeCharset(const QByteArray& bytes, const QByteArray& charset)
{
    if (bytes.isEmpty()) return {};
    QByteArray cs = charset.trimmed().toLower();
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (cs.size() >= 2 && cs.startsWith('"') && cs.endsWith('"')) cs = cs.mid(1, cs.size() - 2).trimmed();

    if (cs.isEmpty() || cs == "us-ascii" || cs == "ascii" || cs == "unknown-8bit" || cs == "x-unknown") {
        // ISO-2022-JP is seven-bit as well, so ESC $ is the sign that unlabelled mail is Japanese;
        // read as Latin-1 it would show raw escape codes.
        if (IsSevenBit(bytes)) return bytes.contains("\x1B$") ? DecodeJis(bytes, false) : QString::fromLatin1(bytes);
        return GuessDecode(bytes);
    }
    if (cs == "utf-8" || cs == "utf8") return QString::fromUtf8(bytes);
    // Japanese mail labels its vendor-extended encodings with the plain names.
    if (cs == "iso-2022-jp" || cs == "csiso2022jp" || cs == "iso-2022-jp-ms" || cs.startsWith("cp5022"))
        return DecodeJis(bytes, false);
    if (cs == "shift_jis" || cs == "shift-jis" || cs == "sjis" || cs == "x-sjis" || cs == "ms_kanji"
        || cs == "csshiftjis" || cs == "windows-31j" || cs == "cp932" || cs == "ms932")
        return IconvDecode(bytes, "CP932", false, nullptr);
    if (cs == "euc-jp" || cs == "x-euc-jp" || cs == "cseucpkdfmtjapanese") return IconvDecode(bytes, "EUC-JP-MS", false, nullptr);
    // Mail that says Latin-1 is in practice windows-1252.
    if (cs == "iso-8859-1" || cs == "latin1" || cs == "iso_8859-1")
        return IconvDecode(bytes, "CP1252", false, nullptr);
    // GB18030 covers GB2312 and GBK, as CP949 on the next line covers EUC-KR, so characters beyond
    // the labelled set still decode.
    if (cs == "gb2312" || cs == "gbk" || cs == "x-gbk") return IconvDecode(bytes, "GB18030", false, nullptr);
    if (cs == "ks_c_5601-1987" || cs == "euc-kr") return IconvDecode(bytes, "CP949", false, nullptr);

    // Tested beforehand because IconvDecode returns an empty string for a charset that iconv
    // cannot open.
    if (CachedIconv(cs.constData()) == (iconv_t)-1) return GuessDecode(bytes);
    return IconvDecode(bytes, cs.constData(), false, nullptr);
}

// Empty lines inside the text are kept: "a\n\nb\n" gives "a", "" and "b".
QStringList SplitLines(const QString& text)
{
    QStringList lines;
    const int n = text.size();
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
        lines.append(text.mid(start, i - start));
        // Without this step the LF of a CR LF pair would add an empty line.
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

// Numbers are zero-padded but not range-checked: 2024, 3, 5 at 9:07:00 gives "2024/03/05
// 09:07:00".
QString FormatMessageDate(int year, int month, int day, int hour, int minute, int second)
{
    char buf[32];
    if (hour || minute || second)
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    else
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", year, month, day);
    return QString::fromLatin1(buf);
}
