#include "sender/TemplateFile.h"

#include "core/ListFile.h"

bool LoadTemplateFile(const QString& path, int codePage, TRtfDocument* doc, QString* error)
{
    QByteArray bytes;
    if (!LoadWholeFile(path, &bytes)) {
        if (error) *error = QStringLiteral("ファイルを読めません");
        return false;
    }
    QString damage;
    if (ReadRtf(bytes, doc, codePage, &damage)) return true;
    // Damaged RTF is refused, not shown as its own markup.
    if (!damage.isEmpty()) {
        if (error) *error = damage;
        return false;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    *doc = TRtfDocument{};
    doc->append(text, TRtfFormat{});
    return true;
}
