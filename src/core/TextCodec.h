#pragma once
// Text decoding by Windows code page, for every reader of 8-bit text that
// names its code page (TNEF strings, .msg properties, RTF, the old password
// file, templates in a code page): iconv underneath, glibc's names.
#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

// An 8-bit text decoder for one Windows code page (iconv underneath).
class TTextCodec {
public:
    // A decoder for codePage; code page 0 and pages this system cannot
    // convert fall back to fallbackCodePage, and failing that to 1252.
    static std::unique_ptr<TTextCodec> ForCodePage(int codePage, int fallbackCodePage);
    ~TTextCodec();
    TTextCodec(const TTextCodec&) = delete;
    TTextCodec& operator=(const TTextCodec&) = delete;

    int CodePage() const { return FCodePage; }
    // Bytes that are not valid in the code page become U+FFFD.
    QString Decode(const QByteArray& bytes) const;

private:
    TTextCodec(void* handle, int codePage) : FHandle(handle), FCodePage(codePage) {}
    void* FHandle; // iconv_t, or null for the built-in Latin-1 last resort
    int FCodePage;
};

// 8-bit text gathered a byte at a time (in RTF a double-byte character may
// come as two \'hh escapes) and decoded in its code page once the run ends;
// a byte of another page ends the run before it. One codec per page.
class TCodePageBytes {
public:
    // Pages this system cannot convert decode in fallbackCodePage.
    explicit TCodePageBytes(int fallbackCodePage) : FFallback(fallbackCodePage) {}
    void add(char byte, int codePage);
    bool isEmpty() const { return FBytes.isEmpty() && FText.isEmpty(); }
    // Everything added since the last take, decoded; empties the run.
    QString take();

private:
    void decodeRun();
    int FFallback;
    int FCodePage = 0;
    QByteArray FBytes;
    QString FText;
    std::map<int, std::unique_ptr<TTextCodec>> FCodecs;
};

// The stand-in for the system's ANSI code page: 932 for a Japanese locale,
// 1252 otherwise; the default of the settings' code page.
int SystemAnsiCodePage();

// The Windows code page of a font charset (RTF's \fcharset, LOGFONT's
// lfCharSet); 0 when the charset names none and the document's own applies.
int CodePageOfFontCharset(int charset);
