/*
 * Turns 8-bit text into QString through iconv, by Windows code page number. ForCodePage picks the
 * first candidate page that iconv can open, and Decode converts by way of UTF-8, marking bad bytes
 * instead of stopping at them. TCodePageBytes sits on top: it gathers single bytes into runs of
 * one page, decodes a run when the page changes or the text is taken, and keeps its decoders for
 * reuse. Two small lookups turn the locale or a font charset into a page number.
 */
#include "core/TextCodec.h"

#include <QLocale>

#include <cerrno>
#include <iconv.h>

namespace {
// iconv names for Windows code pages whose glibc name is not "CP<n>".
const char* IconvNameFor(int codePage)
{
    switch (codePage) {
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 12000: return "UTF-32LE";
    case 12001: return "UTF-32BE";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28593: return "ISO-8859-3";
    case 28594: return "ISO-8859-4";
    case 28595: return "ISO-8859-5";
    case 28596: return "ISO-8859-6";
    case 28597: return "ISO-8859-7";
    case 28598: return "ISO-8859-8";
    case 28599: return "ISO-8859-9";
    case 28603: return "ISO-8859-13";
    case 28605: return "ISO-8859-15";
    case 10000: return "MACINTOSH";
    case 10007: return "MAC-CYRILLIC";
    case 50220:
    case 50221:
    case 50222: return "ISO-2022-JP";
    case 50225: return "ISO-2022-KR";
    case 51932: return "EUC-JP-MS";
    case 51936: return "GB2312";
    case 51949: return "EUC-KR";
    case 52936: return "HZ";
    case 54936: return "GB18030";
    case 65000: return "UTF-7";
    case 65001: return "UTF-8";
    default: return nullptr;
    }
}

// The descriptor converts to UTF-8. A page without a known name gives (iconv_t)-1, so the caller
// can try another: 932 opens "CP932", while 2500 has neither a table entry nor a number below
// 2000.
iconv_t OpenCodePage(int codePage)
{
    if (codePage <= 0) return reinterpret_cast<iconv_t>(-1);
    QByteArray name;
    if (const char* special = IconvNameFor(codePage)) name = special;
    // Below 2000 Windows numbers its OEM, ANSI and EBCDIC pages as IBM does,
    // which is how glibc names them too.
    else if (codePage < 2000) name = "CP" + QByteArray::number(codePage);
    else return reinterpret_cast<iconv_t>(-1);
    return iconv_open("UTF-8", name.constData());
}
} // namespace

std::unique_ptr<TTextCodec> TTextCodec::ForCodePage(int codePage, int fallbackCodePage)
{
    // The codec keeps the page that opened, not the one asked for: (0, 932) skips 0 and gives a
    // codec whose CodePage() is 932.
    for (int cp : {codePage, fallbackCodePage, 1252}) {
        iconv_t cd = OpenCodePage(cp);
        if (cd != reinterpret_cast<iconv_t>(-1))
            return std::unique_ptr<TTextCodec>(new TTextCodec(cd, cp));
    }
    return std::unique_ptr<TTextCodec>(new TTextCodec(nullptr, 28591));
}

TTextCodec::~TTextCodec()
{
    if (FHandle) iconv_close(static_cast<iconv_t>(FHandle));
}

QString TTextCodec::Decode(const QByteArray& bytes) const
{
    if (!FHandle) return QString::fromLatin1(bytes);
    iconv_t cd = static_cast<iconv_t>(FHandle);
    // Back to the initial shift state, since earlier calls used the same descriptor; for that
    // reason one codec must not decode in two threads at once.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    QByteArray utf8;
    char buffer[4096];
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        utf8.append(buffer, out - buffer);
        // E2BIG only means the buffer is full: the converted part is already appended, and the
        // loop goes on from the advanced input pointer.
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // An invalid or cut-off sequence: mark it and go on after its first byte.
            utf8.append("\xEF\xBF\xBD");
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &out, &outLeft); // flush shift states
    utf8.append(buffer, out - buffer);
    return QString::fromUtf8(utf8);
}

int SystemAnsiCodePage()
{
    return QLocale::system().language() == QLocale::Japanese ? 932 : 1252;
}

int CodePageOfFontCharset(int charset)
{
    switch (charset) {
    case 0: return 1252;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
    }
}

void TCodePageBytes::add(char byte, int codePage)
{
    // Both halves of a double-byte character must reach the codec together: 0x82 then 0xA0, both
    // in 932, decode as one あ.
    if (!FBytes.isEmpty() && codePage != FCodePage) decodeRun();
    FCodePage = codePage;
    FBytes.append(byte);
}

QString TCodePageBytes::take()
{
    decodeRun();
    QString text;
    text.swap(FText);
    return text;
}

void TCodePageBytes::decodeRun()
{
    if (FBytes.isEmpty()) return;
    // Stored under the page asked for, even when the fallback does the decoding, so the search for
    // a usable page runs once per page.
    std::unique_ptr<TTextCodec>& codec = FCodecs[FCodePage];
    if (!codec) codec = TTextCodec::ForCodePage(FCodePage, FFallback);
    FText += codec->Decode(FBytes);
    FBytes.clear();
}
