#include "sender/SmtpMessage.h"

#include "message/GMimeSupport.h"
#include "sender/AddressLine.h"
#include "sender/TextEncoding.h"

#include <QDateTime>
#include <QFile>
#include <map>
#include <QFileInfo>

struct TSmtpMessage::TImpl {
    TGObjectRef<GMimeMessage> message;
    QVector<QPair<QByteArray, QByteArray>> attachments;  // stand-in line, encoded file
};

TSmtpMessage::TSmtpMessage() : F(std::make_unique<TImpl>()) {}
TSmtpMessage::~TSmtpMessage() = default;

namespace {
// Sets a header to text already in its wire form, so GMime neither re-encodes
// nor re-folds it.
void SetRawHeader(GMimeObject* object, const char* name, const QByteArray& wire)
{
    g_mime_object_set_header(object, name, "x", nullptr);
    GMimeHeader* header = g_mime_header_list_get_header(g_mime_object_get_header_list(object), name);
    g_mime_header_set_raw_value(header, (" " + wire + "\n").constData());
}

bool IsPlainAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    return !text.contains(QStringLiteral("=?"));
}

QByteArray QuotedAsciiName(const QByteArray& name)
{
    static const QByteArray specials = "()<>[]:;@\\,.\"";
    for (char c : name)
        if (specials.contains(c)) {
            QByteArray q = name;
            q.replace("\\", "\\\\").replace("\"", "\\\"");
            return '"' + q + '"';
        }
    return name;
}
} // namespace

namespace {
// A mass mail sends the same files to every recipient: each file is encoded
// once and reused while its size and time stay the same, so the cost per
// recipient is one copy, not a new encoding. The file is looked at for every
// message, so one deleted or changed since the last message is noticed.
struct TEncodedFile {
    qint64 size = -1;
    QDateTime modified;
    QByteArray base64;  // lines of 76 characters, each ended by CR LF
};

bool EncodedAttachment(const QString& path, QByteArray* out)
{
    static std::map<QString, TEncodedFile> cache;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) return false;
    auto it = cache.find(path);
    if (it != cache.end() && it->second.size == info.size() && it->second.modified == info.lastModified()) {
        *out = it->second.base64;
        return true;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFile::NoError) return false;
    if (cache.size() > 32) cache.clear();  // a run holds a few files; a long session must not keep them all
    const QByteArray encoded = bytes.toBase64();
    QByteArray lines;
    lines.reserve(encoded.size() + encoded.size() / 38 + 4);
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        lines.append(encoded.constData() + i, qMin<qsizetype>(76, encoded.size() - i));
        lines.append("\r\n", 2);
    }
    TEncodedFile& entry = cache[path];
    entry.size = info.size();
    entry.modified = info.lastModified();
    entry.base64 = lines;
    *out = lines;
    return true;
}
} // namespace

bool TSmtpMessage::build(const TMessageInput& in)
{
    EnsureGMime();
    FError.clear();
    FAttachmentFailed = false;
    const QString charset = in.charset.isEmpty() ? kCharsetJis : in.charset;
    auto refuse = [&](const QString& what, const QString& bad) {
        FError = QStringLiteral("%1に%2で送れない文字があります: ").arg(what, charset) + DescribeCharacter(bad);
        return false;
    };

    F->message.reset(g_mime_message_new(TRUE));
    F->attachments.clear();
    GMimeObject* msg = GMIME_OBJECT(F->message.get());

    QString bad;
    QByteArray wire;
    // The sender's name as typed; in ISO-2022-JP in the forms that set can carry.
    const QString fromName = IsJisCharset(charset) ? TextForCharset(in.fromName, charset) : in.fromName;
    if (!EncodeHeaderText(fromName, charset, &wire, &bad, 6)) return refuse(QStringLiteral("送信者名"), bad);
    QByteArray from = "<" + in.fromAddress.toUtf8() + ">";
    if (!fromName.isEmpty()) {
        const QByteArray name = IsPlainAscii(fromName) ? QuotedAsciiName(wire) : wire;
        // The address goes on a line of its own where the name's last line
        // has no room for it.
        const qsizetype lastLine = name.size() - name.lastIndexOf('\n') - 1 + (name.contains('\n') ? 0 : 6);
        from = name + (lastLine + 1 + from.size() > 76 ? "\n " : " ") + from;
    }
    SetRawHeader(msg, "From", from);
    SetRawHeader(msg, "To", in.toAddress.toUtf8());
    if (!EncodeHeaderText(TextForCharset(in.subject, charset), charset, &wire, &bad, 9)) return refuse(QStringLiteral("件名"), bad);
    SetRawHeader(msg, "Subject", wire);
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(F->message.get(), now);
    g_date_time_unref(now);
    const QString domain = in.fromAddress.section(u'@', 1).trimmed();
    char* id = g_mime_utils_generate_message_id(domain.isEmpty() ? "localhost" : domain.toUtf8().constData());
    g_mime_message_set_message_id(F->message.get(), id);
    g_free(id);

    // The body: CR LF line ends, then the charset, then base64.
    QString body = TextForCharset(in.body, charset);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(u'\n', QStringLiteral("\r\n"));
    QByteArray bodyBytes;
    if (!EncodeText(body, charset, &bodyBytes, &bad)) return refuse(QStringLiteral("本文"), bad);
    GMimePart* text = g_mime_part_new_with_type("text", "plain");
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(text), "charset", charset.toLatin1().constData());
    GMimeStream* mem = g_mime_stream_mem_new_with_byte_array(g_byte_array_new());
    g_mime_stream_write(mem, bodyBytes.constData(), bodyBytes.size());
    g_mime_stream_reset(mem);
    GMimeDataWrapper* wrapper = g_mime_data_wrapper_new_with_stream(mem, GMIME_CONTENT_ENCODING_DEFAULT);
    g_mime_part_set_content(text, wrapper);
    g_object_unref(wrapper);
    g_object_unref(mem);
    g_mime_part_set_content_encoding(text, GMIME_CONTENT_ENCODING_BASE64);

    if (in.attachments.isEmpty()) {
        g_mime_message_set_mime_part(F->message.get(), GMIME_OBJECT(text));
        g_object_unref(text);
        return true;
    }
    GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
    g_mime_multipart_add(mixed, GMIME_OBJECT(text));
    g_object_unref(text);
    g_mime_message_set_mime_part(F->message.get(), GMIME_OBJECT(mixed));
    g_object_unref(mixed);
    for (const TAttachmentFile& a : in.attachments) {
        QByteArray encoded;
        if (!EncodedAttachment(a.path, &encoded)) {
            FAttachmentFailed = true;
            FError = QStringLiteral("添付ファイルが読めません: ") + a.path;
            return false;
        }
        // GMime writes a short stand-in line; the encoded file takes its place
        // when the message is written out.
        const QByteArray token = "QUILLBOX-ATTACHMENT-" + QByteArray::number(F->attachments.size()) + "-"
                                 + QByteArray::number(quintptr(this), 16);
        F->attachments.append({token, encoded});
        GMimePart* part = g_mime_part_new_with_type("application", "octet-stream");
        GMimeStream* stand = g_mime_stream_mem_new_with_buffer(token.constData(), token.size());
        GMimeDataWrapper* content = g_mime_data_wrapper_new_with_stream(stand, GMIME_CONTENT_ENCODING_BASE64);
        g_mime_part_set_content(part, content);
        g_object_unref(content);
        g_object_unref(stand);
        g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
        // The name in the plain parameter for old readers and in RFC 2231's
        // form; a name the charset cannot carry goes in UTF-8 words.
        const QString name = TextForCharset(QFileInfo(a.path).fileName(), charset);
        SetRawHeader(GMIME_OBJECT(part), "Content-Type", "application/octet-stream" + FileNameParameters("name", name, charset));
        SetRawHeader(GMIME_OBJECT(part), "Content-Disposition", "attachment" + FileNameParameters("filename", name, charset));
        g_mime_multipart_add(mixed, GMIME_OBJECT(part));
        g_object_unref(part);
    }
    return true;
}

namespace {
GMimeFormatOptions* CrLfOptions()
{
    static GMimeFormatOptions* options = [] {
        GMimeFormatOptions* o = g_mime_format_options_new();
        g_mime_format_options_set_newline_format(o, GMIME_NEWLINE_FORMAT_DOS);
        return o;
    }();
    return options;
}
} // namespace

bool TSmtpMessage::toBytes(QByteArray* out)
{
    GByteArray* array = g_byte_array_new();
    GMimeStream* mem = g_mime_stream_mem_new_with_byte_array(array);
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(mem), FALSE);
    const ssize_t n = g_mime_object_write_to_stream(GMIME_OBJECT(F->message.get()), CrLfOptions(), mem);
    g_object_unref(mem);
    const QByteArrayView skeleton(reinterpret_cast<const char*>(array->data), qsizetype(array->len));
    bool ok = n >= 0;
    if (ok) {
        qsizetype total = skeleton.size();
        for (const auto& [token, encoded] : F->attachments) total += encoded.size();
        out->clear();
        out->reserve(total);
        qsizetype at = 0;
        for (const auto& [token, encoded] : F->attachments) {
            const QByteArray line = token + "\r\n";
            const qsizetype pos = skeleton.indexOf(line, at);
            if (pos < 0) {
                ok = false;
                break;
            }
            out->append(skeleton.sliced(at, pos - at));
            out->append(encoded);
            at = pos + line.size();
        }
        out->append(skeleton.sliced(at));
    }
    g_byte_array_free(array, TRUE);
    if (!ok) FError = QStringLiteral("メッセージを作成できません");
    return ok;
}

bool TSmtpMessage::writeFile(const QString& path)
{
    QByteArray bytes;
    if (!toBytes(&bytes)) return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        FError = QStringLiteral("書き込めません: ") + path;
        return false;
    }
    return true;
}
