/*
 * Wraps GMime for reading mail: shared parser options, header text, part names and types, decoded
 * content, and the list of a message's leaf parts. Header values are unfolded, brought to Unicode,
 * and have their split encoded words merged before GMime decodes them. The name found for a part
 * feeds the decision whether it is an attachment. Strings GMime allocates are freed here after
 * copying, while the part pointers handed out still belong to the message.
 */
#include "message/GMimeSupport.h"

#include "message/EncodedWords.h"
#include "message/MessageText.h"

#include <QRegularExpression>
#include <mutex>

void EnsureGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

GMimeParserOptions* ReaderParserOptions()
{
    // Built once, on first use, and shared by all callers; nobody may free or change it.
    // Initialising GMime inside means callers of this function need not do so first.
    static GMimeParserOptions* options = [] {
        EnsureGMime();
        GMimeParserOptions* o = g_mime_parser_options_new();
        // Raw 8-bit headers in our users' mail are mostly UTF-8 or Shift_JIS.
        const char* fallback[] = {"UTF-8", "CP932", "EUC-JP", "windows-1252", nullptr};
        // The order matters, as GMime tries the charsets in turn, and the list must end with a
        // null pointer.
        g_mime_parser_options_set_fallback_charsets(o, fallback);
        g_mime_parser_options_set_address_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_rfc2047_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_allow_addresses_without_domain(o, TRUE);
        return o;
    }();
    return options;
}

QString HeaderBytesToText(const QByteArray& bytes)
{
    if (bytes.isEmpty()) return {};
    if (g_utf8_validate(bytes.constData(), bytes.size(), nullptr)) {
        // ISO-2022-JP is pure 7-bit and therefore passes the UTF-8 check, so its escape sequence
        // has to be looked for here. If the conversion gives nothing, the bytes are taken as
        // UTF-8.
        if (bytes.contains("\x1B$")) {
            const QString jis = JisToUnicode(bytes);
            if (!jis.isEmpty()) return jis;
        }
        return QString::fromUtf8(bytes);
    }
    char* text = g_mime_utils_decode_8bit(ReaderParserOptions(), bytes.constData(), static_cast<size_t>(bytes.size()));
    const QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

QString RawHeaderValue(GMimeObject* object, const char* name)
{
    if (!object) return {};
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    if (!list) return {};
    GMimeHeader* header = g_mime_header_list_get_header(list, name);
    if (!header) return {};
    QByteArray raw(g_mime_header_get_raw_value(header));
    // Removing only CR and LF unfolds the header but leaves the blank that began the continuation
    // line, so two folded encoded words remain separated by blanks and can still be merged.
    raw.replace("\r", "");
    raw.replace("\n", "");
    return HeaderBytesToText(raw.trimmed()).trimmed();
}

QString DecodeHeaderText(const QString& raw)
{
    const QString merged = MergeAdjacentEncodedWords(raw);
    char* decoded = g_mime_utils_header_decode_text(ReaderParserOptions(), merged.toUtf8().constData());
    const QString out = QString::fromUtf8(decoded);
    g_free(decoded);
    return out;
}

namespace {
// A parameter of a structured header whose value holds several encoded
// words: parsed again from the merged header, so that the name comes out
// whole. Empty when the header has no such parameter.
QString MergedParameter(GMimeObject* part, const char* header, const char* parameter)
{
    const QString raw = RawHeaderValue(part, header);
    if (!raw.contains(QLatin1String("=?"))) return {};
    const QByteArray merged = MergeAdjacentEncodedWords(raw).toUtf8();
    // Empty also when merging changed nothing; GMime's own reading of the parameter is then good
    // enough, and PartFileName goes on to use it.
    if (merged == raw.toUtf8()) return {};
    QString out;
    if (qstrcmp(header, "Content-Disposition") == 0) {
        if (GMimeContentDisposition* d = g_mime_content_disposition_parse(ReaderParserOptions(), merged.constData())) {
            out = QString::fromUtf8(g_mime_content_disposition_get_parameter(d, parameter));
            g_object_unref(d);
        }
    } else if (GMimeContentType* t = g_mime_content_type_parse(ReaderParserOptions(), merged.constData())) {
        out = QString::fromUtf8(g_mime_content_type_get_parameter(t, parameter));
        g_object_unref(t);
    }
    return out;
}
} // namespace

QString PartFileName(GMimeObject* part)
{
    if (!part) return {};
    QString merged = MergedParameter(part, "Content-Disposition", "filename");
    // The Content-Type name is tried only if Content-Disposition has no filename at all; otherwise
    // it would override a filename that simply needed no merging.
    if (merged.isEmpty() && !g_mime_object_get_content_disposition_parameter(part, "filename"))
        merged = MergedParameter(part, "Content-Type", "name");
    if (!merged.isEmpty()) return merged;
    if (GMIME_IS_PART(part)) return QString::fromUtf8(g_mime_part_get_filename(GMIME_PART(part)));
    // Message parts are not GMimePart objects, so the same order of filename, then name, is
    // followed by hand.
    const char* name = g_mime_object_get_content_disposition_parameter(part, "filename");
    if (!name || !*name) name = g_mime_object_get_content_type_parameter(part, "name");
    return QString::fromUtf8(name);
}

QString PartMimeType(GMimeObject* part)
{
    GMimeContentType* type = part ? g_mime_object_get_content_type(part) : nullptr;
    if (!type) return {};
    char* mime = g_mime_content_type_get_mime_type(type);
    const QString out = QString::fromUtf8(mime).toLower();
    g_free(mime);
    return out;
}

bool IsAttachmentPart(GMimeObject* part)
{
    if (!part || GMIME_IS_MULTIPART(part)) return false;
    if (!GMIME_IS_PART(part)) return true;  // message/rfc822 and the like
    // A named part counts as an attachment even if it is text. Without a name, "attachment" as
    // disposition decides, and after that anything that is not text: an unnamed inline image is
    // one, an unnamed text/html part is not.
    if (!PartFileName(part).isEmpty()) return true;
    const char* disposition = g_mime_object_get_disposition(part);
    if (disposition && g_ascii_strcasecmp(disposition, "attachment") == 0) return true;
    GMimeContentType* type = g_mime_object_get_content_type(part);
    return !(type && g_mime_content_type_is_type(type, "text", "*"));
}

QByteArray DecodedPartBytes(GMimeObject* part)
{
    if (!part || !GMIME_IS_PART(part)) return {};
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (!content) return {};
    TGObjectRef<GMimeStream> mem(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, mem.get());
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
    // The array belongs to the memory stream, so its bytes are copied before the stream reference
    // goes out of scope.
    return QByteArray(reinterpret_cast<const char*>(array->data), static_cast<int>(array->len));
}

QString DecodedPartText(GMimeObject* part)
{
    const QByteArray bytes = DecodedPartBytes(part);
    QByteArray charset(part ? g_mime_object_get_content_type_parameter(part, "charset") : nullptr);
    // A charset in the part's header wins; the meta tag is consulted for HTML alone, and only
    // within the first 4096 bytes. Latin-1 maps each byte to one character, so the search works
    // before the real charset is known.
    if (charset.trimmed().isEmpty() && PartMimeType(part).contains(QLatin1String("html"))) {
        static const QRegularExpression meta(
            QStringLiteral(R"(<meta[^>]+charset\s*=\s*["']?\s*([A-Za-z0-9_:.\-]+))"),
            QRegularExpression::CaseInsensitiveOption);
        const auto m = meta.match(QString::fromLatin1(bytes.left(4096)));
        if (m.hasMatch()) charset = m.captured(1).toLatin1();
    }
    return DecodeCharset(bytes, charset);
}

QVector<GMimeObject*> MessageLeafParts(GMimeMessage* message)
{
    QVector<GMimeObject*> parts;
    GMimeObject* top = message ? g_mime_message_get_mime_part(message) : nullptr;
    if (!top) return parts;
    // A message with a single part is listed only when that part is an attachment, whereas below a
    // multipart all leaves are listed, body texts included. Callers have to filter those
    // themselves, for instance with IsAttachmentPart.
    if (!GMIME_IS_MULTIPART(top)) {
        if (IsAttachmentPart(top)) parts.append(top);
        return parts;
    }
    // Iterative, so that a file nesting thousands of multiparts cannot
    // exhaust the stack.
    QVector<std::pair<GMimeMultipart*, int>> stack{{GMIME_MULTIPART(top), 0}};
    while (!stack.isEmpty()) {
        // Each stack entry holds a multipart and the index of its next child, which gives document
        // order: a mixed part holding an alternative of text and HTML, then a PDF, yields text,
        // HTML, PDF.
        auto& [mp, next] = stack.last();
        if (next >= g_mime_multipart_get_count(mp)) {
            stack.removeLast();
            continue;
        }
        // The index must advance before the append below, which may move the stack's storage and
        // leave mp and next dangling.
        GMimeObject* child = g_mime_multipart_get_part(mp, next++);
        if (GMIME_IS_MULTIPART(child)) stack.append({GMIME_MULTIPART(child), 0});
        else parts.append(child);
    }
    return parts;
}
