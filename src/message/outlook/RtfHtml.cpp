#include "message/outlook/RtfHtml.h"

#include "core/TextCodec.h"

#include <QHash>
#include <QVector>
#include <map>
#include <algorithm>
#include <memory>

namespace {

// Destinations whose text is never part of the document's content.
bool IsSkippedDestination(const QByteArray& word)
{
    static const char* const kWords[] = {"fonttbl", "colortbl", "stylesheet", "info",   "pict",   "object",
                                         "header",  "footer",   "headerl",    "headerr", "footerl", "footerr",
                                         "listtable", "listoverridetable", "rsidtbl", "generator", "themedata",
                                         "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "mhtmltag"};
    for (const char* w : kWords)
        if (word == w) return true;
    return false;
}


// State that belongs to one group. It is copied on "{" and dropped on "}", so a change made inside
// a group ends with it.
struct TGroupState {
    bool skip = false;      // inside a destination that is not content
    bool fontTable = false; // inside \fonttbl: \fN and \fcharsetN define fonts
    int font = -1;          // \fN in effect: its charset decides the code page of \'hh
    bool htmlRtf = false;   // inside \htmlrtf: RTF that only renders the HTML
    int unicodeSkip = 1;    // \ucN: fallback characters after each \uN
};

class TDeencapsulator {
public:
    TDeencapsulator(const QByteArray& rtf, int fallbackCodePage) : R(rtf), FFallback(fallbackCodePage) {}

    // The HTML; empty, with damaged() true, when a parameter is out of range.
    QString run()
    {
        QVector<TGroupState> stack{TGroupState{}};
        int pendingSkip = 0;  // fallback characters still to drop after \uN
        const qsizetype n = R.size();
        qsizetype i = 0;
        // Groups nest deeply only in crafted input; past this depth their
        // content is dropped and only counted, so the stack stays bounded.
        constexpr int kMaxDepth = 1024;
        int overflow = 0;
        while (i < n) {
            const char c = R[i];
            TGroupState& g = stack.last();
            if (c == '{') {
                ++i;
                // The base state counts towards the depth. Groups refused here are matched by the
                // same number of "}" before the stack is popped again.
                if (stack.size() >= kMaxDepth) {
                    ++overflow;
                    continue;
                }
                // g refers into the stack and append may move its storage, so the copy is made
                // first and g is not used after the append.
                TGroupState next = g;
                // {\*\word: an optional destination; only htmltag is content.
                if (i + 1 < n && R[i] == '\\' && R[i + 1] == '*') {
                    qsizetype j = i + 2;
                    while (j < n && (R[j] == '\r' || R[j] == '\n' || R[j] == ' ')) ++j;
                    const QByteArray word = peekWord(j);
                    // A tag group may sit inside a fenced stretch, so it lifts the fence for
                    // itself; the outer fence is back after its "}". Inside a skipped group it
                    // stays skipped.
                    if (word == "htmltag") next.htmlRtf = false;
                    else next.skip = true;
                } else if (const QByteArray word = peekWord(i); IsSkippedDestination(word)) {
                    next.skip = true;
                    next.fontTable = next.fontTable || word == "fonttbl";
                }
                stack.append(next);
                continue;
            }
            if (c == '}') {
                ++i;
                // A surplus "}" leaves the base state in place, so stack.last() is valid on every
                // pass.
                if (overflow > 0) --overflow;
                else if (stack.size() > 1) stack.removeLast();
                pendingSkip = 0;
                continue;
            }
            if (c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            const bool out = overflow == 0 && !g.skip && !g.htmlRtf;
            if (c != '\\') {
                ++i;
                if (pendingSkip > 0) --pendingSkip;
                else if (out) appendByte(c, g);
                continue;
            }
            // A control symbol or word.
            if (i + 1 >= n) break;
            const char s = R[i + 1];
            if (s == '\'') {
                // All four characters are consumed even when the digits are not hex, and then
                // nothing is added. For \'e9, hi is 14 and lo is 9, giving byte 233.
                const int hi = Hex(i + 2 < n ? R[i + 2] : 0), lo = Hex(i + 3 < n ? R[i + 3] : 0);
                i += 4;
                if (pendingSkip > 0) --pendingSkip;
                else if (out && hi >= 0 && lo >= 0) appendByte(char(hi * 16 + lo), g);
                continue;
            }
            if (!IsLetter(s)) {
                i += 2;
                if (pendingSkip > 0) {
                    --pendingSkip;
                    continue;
                }
                if (!out) continue;
                if (s == '\\' || s == '{' || s == '}') appendByte(s, g);
                else if (s == '~') appendChar(0x00A0);
                else if (s == '_') appendChar(0x2011);
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && IsLetter(R[j]) && j - i < 40) ++j;
            const QByteArray word = R.mid(i + 1, j - i - 1);
            bool hasParam = false;
            long long param = 0;
            bool negative = false;
            if (j < n && R[j] == '-') {
                negative = true;
                ++j;
            }
            while (j < n && R[j] >= '0' && R[j] <= '9') {
                param = param * 10 + (R[j] - '0');
                hasParam = true;
                ++j;
                // A parameter is a signed 32-bit number; a longer one is damage.
                if (param > 2147483648LL) {
                    FDamaged = true;
                    return {};
                }
            }
            // 2147483648 passes the loop so that -2147483648 can be read; without the minus sign
            // it is refused below.
            if (negative) param = -param;
            if (param > 2147483647LL) {
                FDamaged = true;
                return {};
            }
            // One space after a control word ends the word and is not text; a second one would be.
            if (j < n && R[j] == ' ') ++j;
            i = j;

            // The N bytes after \binN are raw and may hold braces or backslashes, so they are
            // jumped over, not parsed. N is checked against what is left before i moves.
            if (word == "bin") {
                if (param < 0 || param > n - i) {
                    FDamaged = true;
                    return {};
                }
                i += param;
                continue;
            }
            if (word == "htmlrtf") {
                // Plain \htmlrtf or a nonzero parameter starts the fence, \htmlrtf0 ends it.
                g.htmlRtf = !hasParam || param != 0;
                continue;
            }
            if (word == "ansicpg" && hasParam) {
                FDocumentCodePage = int(param);
                continue;
            }
            if (word == "f" && hasParam) {
                // Inside the font table \fN names the font that the next \fcharset describes;
                // elsewhere it selects the font for the group's text.
                if (g.fontTable) FDefiningFont = int(param);
                else g.font = int(param);
                continue;
            }
            if (word == "fcharset" && hasParam && g.fontTable) {
                FFontCodePages[FDefiningFont] = CodePageOfFontCharset(int(param));
                continue;
            }
            if (word == "uc" && hasParam) {
                g.unicodeSkip = int(std::clamp(param, 0LL, 10LL));
                continue;
            }
            if (word == "u" && hasParam) {
                // N is a signed 16-bit number in RTF, so units above 32767 are written negative:
                // -3913 becomes 61623.
                if (out) appendChar(char16_t(param < 0 ? param + 65536 : param));
                pendingSkip = g.unicodeSkip;
                continue;
            }
            // A control word that gets this far counts as one fallback character; the words
            // handled above do not.
            if (pendingSkip > 0) {
                --pendingSkip;
                continue;
            }
            if (!out) continue;
            if (word == "par" || word == "line") appendText(QStringLiteral("\r\n"));
            else if (word == "tab") appendText(QStringLiteral("\t"));
            else if (word == "lquote") appendChar(0x2018);
            else if (word == "rquote") appendChar(0x2019);
            else if (word == "ldblquote") appendChar(0x201C);
            else if (word == "rdblquote") appendChar(0x201D);
            else if (word == "bullet") appendChar(0x2022);
            else if (word == "endash") appendChar(0x2013);
            else if (word == "emdash") appendChar(0x2014);
        }
        flush();
        return FText;
    }

    bool damaged() const { return FDamaged; }

private:
    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static int Hex(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    QByteArray peekWord(qsizetype at) const
    {
        if (at >= R.size() || R[at] != '\\') return {};
        qsizetype j = at + 1;
        while (j < R.size() && IsLetter(R[j]) && j - at < 40) ++j;
        return R.mid(at + 1, j - at - 1);
    }
    // 8-bit text in the code page of the group's font, else the document's.
    void appendByte(char c, const TGroupState& g)
    {
        int cp = FFontCodePages.value(g.font, 0);
        if (cp == 0) cp = FDocumentCodePage > 0 ? FDocumentCodePage : FFallback;
        FBytes.add(c, cp);
    }
    void flush()
    {
        if (!FBytes.isEmpty()) FText += FBytes.take();
    }
    void appendText(const QString& s)
    {
        flush();
        FText += s;
    }
    void appendChar(char16_t c) { appendText(QString(QChar(c))); }

    const QByteArray& R;
    int FFallback;
    int FDocumentCodePage = 0;        // \ansicpg
    int FDefiningFont = -1;
    QHash<int, int> FFontCodePages;   // font number -> code page of its charset
    TCodePageBytes FBytes{FFallback};  // 8-bit text not yet decoded
    QString FText;
    bool FDamaged = false;
};

} // namespace

bool HtmlFromRtf(const QByteArray& rtf, int fallbackCodePage, QString* html)
{
    html->clear();
    // The marker sits in the document's header, before any content.
    if (!rtf.startsWith("{\\rtf") || !rtf.left(2048).contains("\\fromhtml1")) return false;
    TDeencapsulator reader(rtf, fallbackCodePage);
    *html = reader.run();
    return !reader.damaged();
}
