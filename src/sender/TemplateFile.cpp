#include "sender/TemplateFile.h"

#include "core/ListFile.h"

bool LoadTemplateFile(const QString& path, int codePage, TRtfDocument* doc)
{
    QByteArray bytes;
    if (!LoadWholeFile(path, &bytes)) return false;
    if (ReadRtf(bytes, doc, codePage)) return true;
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    *doc = TRtfDocument{};
    doc->append(text, TRtfFormat{});
    return true;
}
