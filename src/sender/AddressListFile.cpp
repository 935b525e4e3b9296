/*
 * Reads an address list into lines and writes it back through SaveListFile; bytes that are not
 * valid UTF-8 make the load refuse the whole file.
 */
#include "sender/AddressListFile.h"

#include "core/ListFile.h"

#include <QStringDecoder>

TListFileResult LoadAddressListFile(const QString& path, QStringList* lines)
{
    QByteArray bytes;
    if (!LoadWholeFile(path, &bytes)) return TListFileResult::Unreadable;
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return TListFileResult::NotUtf8;
    // Pairs go first, or each CR LF would become two breaks and add an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList out = text.split(u'\n');
    // The break after the last line does not start another: "a", LF, "b", LF gives two lines, and
    // an empty file gives none.
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    *lines = out;
    return TListFileResult::Ok;
}

bool SaveAddressListFile(const QString& path, const QStringList& lines) { return SaveListFile(path, lines); }
