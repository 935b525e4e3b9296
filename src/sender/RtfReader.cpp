// A small RTF reader: the control words that carry text and character
// formatting; every other destination is skipped.
#include "sender/RtfDocument.h"

#include "core/TextCodec.h"

#include <QHash>
#include <cctype>
#include <QSet>
#include <map>
#include <memory>

namespace {
// put() acts on this: Text goes to the document, FontTable collects a font name, and ColorTable
// and Skip drop what they are given. It is part of TState, so the end of a group brings back the
// destination around it.
enum class TDest { Text, FontTable, ColorTable, Skip };

// The state that RTF scopes to a group: run() pushes a copy at '{' and endGroup() restores it at
// '}'. The font and colour tables, the undecoded bytes and the pending skip count stay outside,
// since they belong to the document or to the reading position.
struct TState {
    TRtfFormat format;
    // -1 while no \f is in force: codePage() then looks at the default font, and put() leaves the
    // run's font name empty.
    int font = -1;
    int ucSkip = 1;
    TDest dest = TDest::Text;
};

struct TFontEntry {
    QString name;
    int charset = -1;
};


// Destinations that hold no document text.
const QSet<QByteArray>& SkippedDestinations()
{
    static const QSet<QByteArray> s{
        "stylesheet", "info",      "pict",       "object",      "header",     "footer",      "headerl",
        "headerr",    "headerf",   "footerl",    "footerr",     "footerf",    "footnote",    "listtable",
        "listoverridetable", "rsidtbl", "generator", "themedata", "colorschememapping", "latentstyles",
        "datastore",  "xmlnstbl",  "fldinst",    "filetbl",     "revtbl",     "pgdsctbl",    "mmathPr",
        "nonshppict", "shppict",   "shpinst",    "sp",          "template",   "bkmkstart",   "bkmkend",
        "field_instructions", "annotation", "atnid", "atnauthor", "comment", "operator", "title", "author",
        "fonttbl_alt", "panose", "falt", "wgrffmtfilter", "docvar", "userprops", "xe", "tc", "txe"};
    return s;
}

class TRtfParser {
public:
    TRtfParser(const QByteArray& in, TRtfDocument* doc, int defaultCodePage)
        : FIn(in), FDoc(doc), FDefaultCodePage(defaultCodePage) {}

    // Empty when the whole input was read; else why it was refused.
    QString run()
    {
        FPos = 0;
        if (FIn.startsWith("\xEF\xBB\xBF")) FPos = 3;
        const qsizetype n = FIn.size();
        while (FPos < n && FError.isEmpty()) {
            const char c = FIn[FPos];
            if (c == '{') {
                flush();
                FStack.push_back(FState);
                ++FPos;
                FSkipPending = 0;
            } else if (c == '}') {
                flush();
                endGroup();
                ++FPos;
                FSkipPending = 0;
            } else if (c == '\\') {
                controlWord();
            } else if (c == '\r' || c == '\n' || c == '\0') {
                ++FPos;
            } else {
                ++FPos;
                if (consumeSkip()) continue;
                if (static_cast<unsigned char>(c) >= 0x80) FBytes.add(c, codePage());
                else {
                    flush();
                    if (c == ';' && FState.dest == TDest::ColorTable) endColor();
                    else put(QString(QChar(c)));
                }
            }
        }
        flush();
        return FError;
    }

private:
    // Fallback characters after \uN still to be skipped.
    bool consumeSkip()
    {
        if (FSkipPending <= 0) return false;
        --FSkipPending;
        return true;
    }

    // A font's name ends at its ';', its group's end or the next \f.
    void commitFontName()
    {
        if (FState.dest == TDest::FontTable && FState.font >= 0 && !FFontName.trimmed().isEmpty()) {
            QString name = FFontName.trimmed();
            if (name.endsWith(u';')) name.chop(1);
            FFonts[FState.font].name = name.trimmed();
        }
        FFontName.clear();
    }

    // A surplus '}' finds the stack empty and leaves the state as it is; groups still open at the
    // end of the input are not an error either.
    void endGroup()
    {
        commitFontName();
        if (FStack.empty()) return;
        FState = FStack.back();
        FStack.pop_back();
    }

    // Each ';' closes one entry, and one without components is the automatic colour: "{\colortbl
    // ;\red255\green0\blue0;}" gives -1 and 0xFF0000, so \cf0 is automatic and \cf1 red.
    void endColor()
    {
        FColors.push_back(FColorSet ? (FRed << 16 | FGreen << 8 | FBlue) : -1);
        FRed = FGreen = FBlue = 0;
        FColorSet = false;
    }

    // The font's charset decides first, then \ansicpg, then the caller's default; a 0 at either of
    // the first two steps means unknown and falls through to the next.
    int codePage() const
    {
        const auto it = FFonts.find(FState.font >= 0 ? FState.font : FDefaultFont);
        if (it != FFonts.end()) {
            const int cp = CodePageOfFontCharset(it->second.charset);
            if (cp) return cp;
        }
        return FAnsiCodePage ? FAnsiCodePage : FDefaultCodePage;
    }

    // Every control word flushes first, so a run's bytes share one font.
    void flush()
    {
        if (!FBytes.isEmpty()) put(FBytes.take());
    }

    void put(const QString& text)
    {
        switch (FState.dest) {
        case TDest::Text: {
            TRtfFormat f = FState.format;
            const auto it = FFonts.find(FState.font);
            if (it != FFonts.end()) f.font = it->second.name;
            FDoc->append(text, f);
            break;
        }
        case TDest::FontTable: FFontName += text; break;
        default: break;
        }
    }

    void controlWord()
    {
        const qsizetype n = FIn.size();
        ++FPos;  // the backslash
        if (FPos >= n) return;
        const char c = FIn[FPos];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++FPos;
            if (c == '\'') {
                const int v = FPos + 2 <= n ? FIn.mid(FPos, 2).toInt(nullptr, 16) : -1;
                FPos += 2;
                if (consumeSkip() || v < 0) return;
                FBytes.add(char(v), codePage());
                return;
            }
            if (consumeSkip()) return;
            flush();
            switch (c) {
            case '\\': case '{': case '}': put(QString(QChar(c))); break;
            case '~': put(QString(QChar(0x00A0))); break;
            case '_': put(QString(QChar(0x2011))); break;
            case '*': FState.dest = TDest::Skip; break;
            case '\r': case '\n': put(QStringLiteral("\n")); break;  // same as \par
            default: break;  // \- and the like: nothing visible
            }
            return;
        }
        const qsizetype start = FPos;
        while (FPos < n && std::isalpha(static_cast<unsigned char>(FIn[FPos]))) ++FPos;
        const QByteArray word = FIn.mid(start, FPos - start);
        bool hasParam = false;
        int param = 0;
        if (FPos < n && (FIn[FPos] == '-' || std::isdigit(static_cast<unsigned char>(FIn[FPos])))) {
            const qsizetype ps = FPos;
            ++FPos;
            while (FPos < n && std::isdigit(static_cast<unsigned char>(FIn[FPos]))) ++FPos;
            // A parameter is a signed 32-bit number; anything longer is damage.
            bool ok = false;
            param = FIn.mid(ps, FPos - ps).toInt(&ok);
            if (!ok) {
                fail(QStringLiteral("\\%1 has a parameter out of range").arg(QString::fromLatin1(word)));
                return;
            }
            hasParam = true;
        }
        if (FPos < n && FIn[FPos] == ' ') ++FPos;
        if (word == "bin") {  // binary data: skipped whole, never text
            flush();
            if (param < 0 || param > n - FPos) {
                fail(QStringLiteral("\\bin%1 claims more data than the file holds").arg(param));
                return;
            }
            FPos += param;
            return;
        }
        if (word == "u" && (param < -32768 || param > 65535)) {
            fail(QStringLiteral("\\u%1 is no UTF-16 unit").arg(param));
            return;
        }
        if (consumeSkip()) return;
        apply(word, hasParam, param);
    }

    void apply(const QByteArray& w, bool hasParam, int p)
    {
        flush();
        TRtfFormat& f = FState.format;
        // \b and \b1 switch a format on, \b0 switches it off.
        const bool on = !hasParam || p != 0;
        if (w == "fonttbl") FState.dest = TDest::FontTable;
        else if (w == "colortbl") FState.dest = TDest::ColorTable;
        else if (SkippedDestinations().contains(w)) FState.dest = TDest::Skip;
        else if (FState.dest == TDest::ColorTable) {
            // Components are 0..255; larger ones must not spill into the others.
            if (w == "red") FRed = qBound(0, p, 255), FColorSet = true;
            else if (w == "green") FGreen = qBound(0, p, 255), FColorSet = true;
            else if (w == "blue") FBlue = qBound(0, p, 255), FColorSet = true;
        } else if (w == "f") {
            commitFontName();
            FState.font = p;
            if (FState.dest == TDest::FontTable) FFonts[p];
        } else if (w == "fcharset") {
            if (FState.font >= 0) FFonts[FState.font].charset = p;
        } else if (w == "deff") FDefaultFont = p;
        else if (w == "ansicpg") FAnsiCodePage = p;
        else if (w == "uc") FState.ucSkip = qMax(0, p);
        else if (w == "u") {
            put(QString(QChar(char16_t(p < 0 ? p + 65536 : p))));
            FSkipPending = FState.ucSkip;
        } else if (w == "par" || w == "sect") put(QStringLiteral("\n"));
        else if (w == "line") put(QString(QChar(0x2028)));
        else if (w == "tab") put(QStringLiteral("\t"));
        else if (w == "lquote") put(QString(QChar(0x2018)));
        else if (w == "rquote") put(QString(QChar(0x2019)));
        else if (w == "ldblquote") put(QString(QChar(0x201C)));
        else if (w == "rdblquote") put(QString(QChar(0x201D)));
        else if (w == "bullet") put(QString(QChar(0x2022)));
        else if (w == "endash") put(QString(QChar(0x2013)));
        else if (w == "emdash") put(QString(QChar(0x2014)));
        else if (w == "emspace" || w == "enspace" || w == "qmspace") put(QStringLiteral(" "));
        else if (w == "b") f.bold = on;
        else if (w == "i") f.italic = on;
        else if (w == "ul") f.underline = on;
        else if (w == "ulnone") f.underline = false;
        else if (w == "fs") f.halfPoints = hasParam && p > 0 ? p : 24;
        else if (w == "cf") f.color = p >= 0 && p < int(FColors.size()) ? FColors[p] : -1;
        else if (w == "plain") {
            // The font goes too, so the text that follows is decoded by the default font's charset
            // again.
            f = TRtfFormat{};
            FState.font = -1;
        }
    }

    // Moving FPos to the end stops run()'s loop. Callers return right after it, since going on
    // would read from a position that no longer means anything.
    void fail(const QString& why)
    {
        FError = why;
        FPos = FIn.size();
    }

    const QByteArray& FIn;
    TRtfDocument* FDoc;
    int FDefaultCodePage;
    qsizetype FPos = 0;
    QString FError;
    TState FState;
    std::vector<TState> FStack;
    std::map<int, TFontEntry> FFonts;
    QString FFontName;
    std::vector<qint64> FColors;
    int FRed = 0, FGreen = 0, FBlue = 0;
    bool FColorSet = false;
    int FDefaultFont = 0;
    int FAnsiCodePage = 0;
    int FSkipPending = 0;
    TCodePageBytes FBytes{FDefaultCodePage};  // 8-bit text not yet decoded
};
} // namespace

bool ReadRtf(const QByteArray& bytes, TRtfDocument* doc, int defaultCodePage, QString* error)
{
    *doc = TRtfDocument{};
    if (error) error->clear();
    if (!LooksLikeRtf(bytes)) return false;
    // The parser appends straight to *doc, so a failure midway leaves the text read until then;
    // that is why *doc is emptied again below.
    const QString why = TRtfParser(bytes, doc, defaultCodePage).run();
    if (why.isEmpty()) return true;
    *doc = TRtfDocument{};
    if (error) *error = QStringLiteral("RTFが壊れています（%1）").arg(why);
    return false;
}
