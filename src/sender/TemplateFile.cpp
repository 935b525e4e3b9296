/*
 * Loads a template by trying RTF, then UTF-8, then the given code page, and in the last two cases
 * replaces the document with the text unformatted.
 */
#include "sender/TemplateFile.h"

#include "core/ListFile.h"
#include "core/TextCodec.h"

#include <QStringDecoder>

bool LoadTemplateFile(const QString& path, int codePage, TRtfDocument* doc, QString* error, int* decodedCodePage)
{
    if (decodedCodePage) *decodedCodePage = 0;
    QByteArray bytes;
    if (!LoadWholeFile(path, &bytes)) {
        if (error) *error = QStringLiteral("ファイルを読めません");
        return false;
    }
    QString damage;
    // A false return with no damage text means the bytes are not RTF, and they go on to be read as
    // text.
    if (ReadRtf(bytes, doc, codePage, &damage)) return true;
    // Damaged RTF is refused, not shown as its own markup.
    if (!damage.isEmpty()) {
        if (error) *error = damage;
        return false;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        const auto encoding = TTextCodec::ForCodePage(codePage, 1252);
        // Starts again from the raw bytes, since the failed UTF-8 pass has left replacement
        // characters in text.
        text = encoding->Decode(bytes);
        if (decodedCodePage) *decodedCodePage = encoding->CodePage();
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    *doc = TRtfDocument{};
    doc->append(text, TRtfFormat{});
    return true;
}

QString CodePageNotice(int codePage)
{
    return QStringLiteral("テンプレートはUTF-8ではないため、コードページ %1 として読みました").arg(codePage);
}
