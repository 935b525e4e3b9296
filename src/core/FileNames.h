#pragma once
// A name that came from a message (an attachment's file name or
// description) made fit to be a file name. Header only: the TNEF decoder,
// which uses nothing else of ours, names its files by it too.
#include <QString>

// The name with every "/" replaced by "_", and without the characters that
// change how a name reads rather than what it is: control characters (line
// breaks included) and the bidirectional controls, with which
// "invoice\u202Egpj.exe" shows as "invoiceexe.jpg".
inline QString CleanFileName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
        const bool bidi = u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
                          (u >= 0x2066 && u <= 0x2069);
        if (control || bidi) continue;
        out += u == u'/' ? QChar(u'_') : c;
    }
    return out;
}
