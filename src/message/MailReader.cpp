#include "message/MailReader.h"

#include "message/AttachmentCommands.h"
#include "message/EncodedWords.h"
#include "message/LongHeaders.h"

#include "core/Delay.h"
#include "core/Dialogs.h"
#include "message/MessageText.h"
#include "core/ParameterList.h"

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>
#include <fcntl.h>
#include <memory>
#include <optional>

namespace {

const QString kPgpMarker = QStringLiteral("-----BEGIN PGP MESSAGE-----");

bool ContainsCi(const QString& text, const QString& what)
{
    return text.contains(what, Qt::CaseInsensitive);
}

// Whether text holds the armour marker, case ignored. Every body is
// searched, so find the dashes first and compare only there: a
// case-insensitive search over the whole text costs more than decoding it.
bool ContainsPgpMarker(QStringView text)
{
    const qsizetype n = kPgpMarker.size();
    for (qsizetype at = text.indexOf(QLatin1Char('-')); at >= 0 && text.size() - at >= n;
         at = text.indexOf(QLatin1Char('-'), at + 1)) {
        if (text[at + 4] != QLatin1Char('-')) continue;  // cheap test before the full compare
        if (text.mid(at, n).compare(kPgpMarker, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// Index of the first line holding the marker, or -1.
int FindPgpMarkerLine(const QStringList& lines)
{
    for (int i = 0; i < lines.size(); ++i)
        if (ContainsPgpMarker(lines[i])) return i;
    return -1;
}

// Whether one of the two lines after the marker (the armour headers) names
// ISO-2022-JP, which decides how the decrypted text is read.
bool JisNamedAfter(const QStringList& lines, int marker)
{
    const auto jisAt = [&](int i) { return i < lines.size() && ContainsCi(lines[i], QStringLiteral("iso-2022-jp")); };
    return jisAt(marker + 1) || jisAt(marker + 2);
}

// Extension with its dot, as the icon store wants it; empty when the name has none.
QString FileExtension(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const int delim = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (dot < 0 || dot < delim) return {};
    return name.mid(dot);
}

// Removes the first and last character when the text is wrapped in open/close.
QString Unwrap(const QString& text, QChar open, QChar close)
{
    if (text.startsWith(open) && text.endsWith(close)) return text.mid(1, text.size() - 2);
    return text;
}

// Where the header block ends in the file: the offset of the first empty
// line (or the file's end), and where the body starts after it.
void SplitHeaderBlock(const QByteArray& bytes, qsizetype* headerEnd, qsizetype* bodyStart)
{
    const qsizetype n = bytes.size();
    qsizetype lineStart = 0;
    while (lineStart < n) {
        qsizetype eol = bytes.indexOf('\n', lineStart);
        if (eol < 0) eol = n;
        qsizetype len = eol - lineStart;
        if (len > 0 && bytes[lineStart + len - 1] == '\r') --len;
        if (len == 0) {
            *headerEnd = lineStart;
            *bodyStart = std::min(eol + 1, n);
            return;
        }
        lineStart = eol + 1;
    }
    *headerEnd = n;
    *bodyStart = n;
}

// The mailbox of the first "From" address (the first member of a group).
InternetAddress* FirstMailbox(InternetAddressList* list)
{
    if (!list) return nullptr;
    for (int i = 0; i < internet_address_list_length(list); ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a)) return a;
        if (INTERNET_ADDRESS_IS_GROUP(a)) {
            if (InternetAddress* m = FirstMailbox(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a))))
                return m;
        }
    }
    return nullptr;
}

// The recipient's name: one B-encoded UTF-8 or ISO-2022-JP word is decoded
// by hand; any other encoded form goes through GMime's phrase decoder.
QString DecodeRecipientName(const QString& name)
{
    if (!name.contains(QLatin1String("=?"))) return name;
    static const QRegularExpression word(QStringLiteral(R"(=\?([^?\s]+)\?([BbQq])\?([^?\s]*)\?=)"));
    const bool named = ContainsCi(name, QStringLiteral("=?UTF-8?")) || ContainsCi(name, QStringLiteral("=?iso-2022-jp?"));
    auto it = word.globalMatch(name);
    int count = 0;
    QRegularExpressionMatch first;
    while (it.hasNext()) {
        const auto m = it.next();
        if (count++ == 0) first = m;
    }
    if (named && count == 1 && first.captured(2).compare(QLatin1String("B"), Qt::CaseInsensitive) == 0) {
        const QString charset = first.captured(1);
        const QByteArray bytes = QByteArray::fromBase64(first.captured(3).toLatin1());
        if (charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0) return QString::fromUtf8(bytes);
        if (charset.compare(QLatin1String("iso-2022-jp"), Qt::CaseInsensitive) == 0) return JisToUnicode(bytes);
    }
    char* decoded = g_mime_utils_header_decode_phrase(ReaderParserOptions(), name.toUtf8().constData());
    const QString out = QString::fromUtf8(decoded);
    g_free(decoded);
    return out;
}

} // namespace

QString DateFromApparentlyTo(const QString& value)
{
    const QString last = value.split(QLatin1Char(';')).last().trimmed();
    const QStringList words = last.split(QLatin1Char(' '));
    if (words.size() < 5) return {};
    const QString text = words[3] + QLatin1Char('/') + MonthNumberFromName(words[2]) + QLatin1Char('/') + words[1]
                         + QLatin1Char(' ') + words[4];
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{1,4})/(\d{1,2})/(\d{1,2}) (\d{1,2}):(\d{1,2})(?::(\d{1,2}))?$)"));
    const auto m = form.match(text);
    if (!m.hasMatch()) return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid()) return {};
    return FormatMessageDate(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
}

void ReadKeyFields(GMimeMessage* msg, THeaderRecord* header)
{
    GMimeObject* obj = GMIME_OBJECT(msg);
    header->MessageId = RawHeaderValue(obj, "Message-Id");
    if (GDateTime* date = g_mime_message_get_date(msg)) {
        // Qt keeps the local zone loaded; GLib would read it again per message.
        const QDateTime local = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date), Qt::LocalTime);
        const QDate d = local.date();
        const QTime t = local.time();
        if (d.isValid())
            header->MessageDate = FormatMessageDate(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    } else {
        const QString apparently = RawHeaderValue(obj, "X-Apparently-To");
        if (!apparently.isEmpty()) header->MessageDate = DateFromApparentlyTo(apparently);
    }
}

bool ReadKeyFieldsOf(const QByteArray& message, THeaderRecord* header)
{
    EnsureGMime();
    qsizetype headerEnd = 0, bodyStart = 0;
    SplitHeaderBlock(message, &headerEnd, &bodyStart);
    // A header block past the reader's first megabyte is read another way
    // there (CapHeaderFields); such a message takes the full read.
    if (headerEnd >= (1 << 20)) return false;
    QByteArray head = message.left(headerEnd);
    head += "\n";
    TGObjectRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(head.constData(), size_t(head.size())));
    TGObjectRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    TGObjectRef<GMimeMessage> msg(g_mime_parser_construct_message(parser.get(), ReaderParserOptions()));
    if (!msg) return false;
    ReadKeyFields(msg.get(), header);
    return true;
}

void ClearMessageView(TCurrentMessage& message, IMessageView& view)
{
    message.clearDisplayed();
    RemoveOpenedCopy(message);
    view.clearMessageView();
}

TMailReader::TMailReader(TCurrentMessage& message, TParameterList& params, IMessageView& view, Dialogs& dialogs,
                         const QString& workingFolder, IReaderHooks* hooks)
    : FMessage(message), FParams(params), FView(view), FDialogs(dialogs), FWorkingFolder(workingFolder),
      FHooks(hooks ? hooks : &FNoHooks), FWait([](std::uint32_t ms) { Delay(ms); })
{
    EnsureGMime();
}

bool ReadZoomParameters(TParameterList& params, Dialogs& dialogs, double* zoom, bool* zoomFixed)
{
    const QString text = params.valueOrDefault(QStringLiteral("ZOOM"), QStringLiteral("70"));
    bool ok = false;
    const double percent = text.trimmed().toDouble(&ok);
    if (!ok) {
        dialogs.error(QStringLiteral("'%1' は有効な数値ではありません").arg(text));
        return false;
    }
    *zoom = percent / 100.0;
    *zoomFixed = params.valueOrDefault(QStringLiteral("ZoomFixed"), QStringLiteral("1")) == QLatin1String("1");
    return true;
}

bool TMailReader::readZoomParameters() { return ReadZoomParameters(FParams, FDialogs, &FZoom, &FZoomFixed); }

void TMailReader::ReadMailFile(const QString& path)
{
    ClearMessageView(FMessage, FView);
    FMessage.MDatType = MDatNone;
    FEncrypted = false;
    FCompleted = false;

    if (!readZoomParameters()) return;
    FView.clearAttachmentIcons();

    QByteArray headerBlock;
    QStringList rawBody;
    loadFile(path, &headerBlock, &rawBody);

    readHeaderFields();
    FView.setHeaderFields(FMessage.Header);

    const QVector<GMimeObject*> parts = MessageLeafParts(FMessage.ParsedMessage.get());
    const bool carriedOn = parts.isEmpty() ? handleSingleBody(headerBlock, rawBody) : walkParts(parts);
    if (!carriedOn) return;

    if (FEncrypted) FMessage.MDatType = MDatPgp;
    if (!FView.isStoredMessageShown()) FView.enableCommand(QStringLiteral("DBUpdate"));
    FView.setStatusText(QStringLiteral("メッセージを表示しました"));
    FCompleted = true;
}

void TMailReader::loadFile(const QString& path, QByteArray* headerBlock, QStringList* bodyLines)
{
    FMessage.ParsedMessage.reset();
    // Only regular files: a device or a pipe handed over as a message must
    // not make the read wait forever.
    if (!QFileInfo(path).isFile()) return;

    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) return;
    FMessage.RawLines.setFile(file);

    // The header block and the raw body are only looked at for a message
    // without parts; the body is read only when the headers hold armour.
    // Read in small steps up to the blank line: most headers are a few KB,
    // and a large buffer per message costs more than the parse itself.
    QByteArray head;
    qsizetype headerEnd = 0, bodyStart = 0;
    for (;;) {
        const QByteArray chunk = file->read(16 * 1024);
        head += chunk;
        SplitHeaderBlock(head, &headerEnd, &bodyStart);
        if (chunk.isEmpty() || headerEnd < head.size() || head.size() >= (1 << 20)) break;
    }
    // Fields past the first megabyte: each is kept to its first megabytes
    // (a message of one 200 MB header otherwise takes gigabytes to read).
    TCappedHeaderBlock capped;
    if (headerEnd == head.size() && head.size() >= (1 << 20)) {
        capped = CapHeaderFields(*file);
        if (capped.cutFields > 0 && file->seek(capped.restOffset)) {
            const QByteArray blank = file->read(2);
            bodyStart = capped.restOffset + (blank.startsWith("\r\n") ? 2 : blank.startsWith('\n') ? 1 : 0);
            head = capped.block.left(1 << 20);
            headerEnd = head.size();
        }
    }
    *headerBlock = head.left(headerEnd);
    if (ContainsPgpMarker(QString::fromUtf8(*headerBlock)) && file->seek(bodyStart))
        *bodyLines = SplitLines(QString::fromUtf8(file->readAll()));

    // The parser reads the file through its own stream and keeps part
    // contents as ranges of it, so attachments are never copied into memory.
    GError* err = nullptr;
    TGObjectRef<GMimeStream> stream(g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_RDONLY, 0, &err));
    if (err) g_error_free(err);
    if (!stream) return;
    if (capped.cutFields > 0) {
        // The cut fields from memory, then the file from the blank line on.
        TGObjectRef<GMimeStream> fields(
            g_mime_stream_mem_new_with_buffer(capped.block.constData(), size_t(capped.block.size())));
        TGObjectRef<GMimeStream> rest(g_mime_stream_substream(stream.get(), capped.restOffset, -1));
        TGObjectRef<GMimeStream> joined(g_mime_stream_cat_new());
        g_mime_stream_cat_add_source(GMIME_STREAM_CAT(joined.get()), fields.get());
        g_mime_stream_cat_add_source(GMIME_STREAM_CAT(joined.get()), rest.get());
        stream = std::move(joined);
    }
    TGObjectRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    FMessage.ParsedMessage.reset(g_mime_parser_construct_message(parser.get(), ReaderParserOptions()));
}

void TMailReader::readHeaderFields()
{
    THeaderRecord& h = FMessage.Header;
    GMimeMessage* msg = FMessage.ParsedMessage.get();
    if (!msg) return;
    GMimeObject* obj = GMIME_OBJECT(msg);

    ReadKeyFields(msg, &h);

    h.AccountKey = RawHeaderValue(obj, "X-Account-Key");

    // Parsed again from the raw header with its encoded words merged, so a
    // name written as several words comes out whole.
    TGObjectRef<InternetAddressList> fromList(internet_address_list_parse(
        ReaderParserOptions(), MergeAdjacentEncodedWords(RawHeaderValue(obj, "From")).toUtf8().constData()));
    InternetAddressList* fromAddresses = fromList ? fromList.get() : g_mime_message_get_from(msg);
    if (InternetAddress* from = FirstMailbox(fromAddresses)) {
        QString name = QString::fromUtf8(internet_address_get_name(from));
        name = Unwrap(name, QLatin1Char('\''), QLatin1Char('\''));
        name = Unwrap(name, QChar(0xFF1C), QChar(0xFF1E));  // ＜ ＞
        h.SenderName = name;
        h.SenderAddress = QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(from)));
    }

    readRecipient(MergeAdjacentEncodedWords(RawHeaderValue(obj, "To")));

    h.MessageSubject = g_mime_object_get_header(obj, "Subject") ? DecodeHeaderText(RawHeaderValue(obj, "Subject"))
                                                                : QString::fromUtf8(g_mime_message_get_subject(msg));
}

namespace {
// The own account whose "<address>" the parameter names, without that part.
std::optional<QString> AccountName(const TParameterList& params, const QString& address)
{
    const QString key = QLatin1Char('<') + address + QLatin1Char('>');
    for (int n = 1; n <= 10; ++n) {
        QString account = params.value(QStringLiteral("MailAccount%1").arg(n));
        if (!account.contains(key, Qt::CaseInsensitive)) continue;
        return account.remove(key, Qt::CaseInsensitive).trimmed();
    }
    return std::nullopt;
}
} // namespace

void ApplyOwnAccountName(const TParameterList& params, QString* name, const QString& address)
{
    if (name->isEmpty() && !address.isEmpty()) {
        if (auto account = AccountName(params, address)) *name = *account;
    } else if (name->contains(QLatin1Char('@'))) {
        if (auto account = AccountName(params, *name)) *name = *account;
    }
}

void TMailReader::readRecipient(const QString& rawTo)
{
    QString name, address;
    const int lt = rawTo.indexOf(QLatin1Char('<'));
    const int gt = rawTo.indexOf(QLatin1Char('>'));
    if (lt >= 0) {
        name = DecodeRecipientName(rawTo.left(lt).trimmed());
        name = Unwrap(name, QLatin1Char('"'), QLatin1Char('"'));
        name = Unwrap(name, QLatin1Char('\''), QLatin1Char('\''));
    }
    if (lt >= 0 && gt > lt) {
        address = rawTo.mid(lt + 1, gt - lt - 1).trimmed();
    } else {
        // Bare addresses: only the first recipient is kept.
        address = rawTo.section(QLatin1Char(','), 0, 0).trimmed();
    }

    ApplyOwnAccountName(FParams, &name, address);
    FMessage.Header.RecieveName = name;
    FMessage.Header.RecieveAddress = address;
}

bool TMailReader::walkParts(const QVector<GMimeObject*>& parts)
{
    for (GMimeObject* part : parts) {
        if (IsAttachmentPart(part)) {
            if (!handleAttachment(part)) return false;
            continue;
        }
        const QString type = PartMimeType(part);
        if (type.contains(QLatin1String("text/html"))) {
            FMessage.MDatType = MDatHtml;
            FMessage.HtmlBody = DecodedPartText(part);
            FView.showHtmlBody(FMessage.HtmlBody, FZoom);
        } else if (type.contains(QLatin1String("text/plain"))) {
            if (!handlePlainText(part)) return false;
        }
    }
    return true;
}

bool TMailReader::handleAttachment(GMimeObject* part)
{
    FView.showPageTab(PageAttachmentsI);
    QString name = PartFileName(part);
    const QString ext = FileExtension(name);
    if (!ext.isEmpty()) {
        FView.registerAttachmentIcon(ext);
        FView.enableCommand(QStringLiteral("OpenWithA1"));
        FView.enableCommand(QStringLiteral("OpenWith"));
    } else if (!name.isEmpty()) {
        FView.registerAttachmentIcon(QStringLiteral(".dat"));
    } else {
        name = QStringLiteral("ver.dat");
        FView.registerAttachmentIcon(name);
    }
    FView.rebuildAttachmentIcons();
    if (FWait) FWait(100);
    FView.setActivePage(PageAttachmentsI);
    const int index = FMessage.AttachmentsI.size();
    FMessage.AttachmentsI.append({name, index, part});
    FView.addAttachmentI(name, index);

    if (PartMimeType(part).contains(QLatin1String("application/ms-tnef"))) {
        FMessage.TnefFlg = true;
        return FHooks->DecryptTnefA1(FMessage, FView);
    }
    FMessage.TnefFlg = false;
    return true;
}

bool TMailReader::handlePlainText(GMimeObject* part)
{
    FMessage.MDatType = MDatText;
    const QString text = DecodedPartText(part);
    const QStringList lines = SplitLines(text);
    const int marker = ContainsPgpMarker(text) ? FindPgpMarkerLine(lines) : -1;

    FView.setActivePage(PageHtml);
    FView.clearText();
    FMessage.TextBody.clear();
    if (marker < 0) {
        FMessage.TextBody = lines;
        FView.setTextLines(lines);
        return true;
    }
    FEncrypted = true;
    FMessage.JISFlg = JisNamedAfter(lines, marker);
    if (!gpgPathUsable()) {
        FDialogs.information(QStringLiteral("GPG2.exeのパス設定をしてください"));
        return false;
    }
    return FHooks->DecryptArmouredBody(lines, true, FMessage, FView);
}

bool TMailReader::handleSingleBody(const QByteArray& headerBlock, const QStringList& rawBody)
{
    FMessage.MDatType = MDatText;
    const QStringList headerLines = SplitLines(QString::fromUtf8(headerBlock));
    const int marker = FindPgpMarkerLine(headerLines);

    if (marker >= 0) {
        FEncrypted = true;
        QStringList lines;
        for (const QString& l : headerLines)
            if (ContainsPgpMarker(l)) lines << l;
        lines << QString();
        lines += rawBody;
        // Worked out from the armour header lines, as for a block in a part.
        FMessage.JISFlg = JisNamedAfter(headerLines, marker);
        if (!gpgPathUsable()) {
            FDialogs.information(QStringLiteral("GPG.exeのパス設定をしてください"));
            return false;
        }
        return FHooks->DecryptArmouredBody(lines, false, FMessage, FView);
    }

    GMimeMessage* msg = FMessage.ParsedMessage.get();
    if (!msg) return true;
    QString contentType = RawHeaderValue(GMIME_OBJECT(msg), "Content-Type");
    GMimeObject* body = g_mime_message_get_mime_part(msg);
    if (contentType.isEmpty()) contentType = RawHeaderValue(body, "Content-Type");
    // A message that names no type is plain text, as the mail standard says.
    if (contentType.trimmed().isEmpty() || ContainsCi(contentType, QStringLiteral("text/plain"))) {
        const QString text = DecodedPartText(body);
        const QStringList lines = SplitLines(text);
        // Inline OpenPGP as mail programs send it: the armour is in the body
        // of a plain message, not in text that was taken for headers.
        const int bodyMarker = ContainsPgpMarker(text) ? FindPgpMarkerLine(lines) : -1;
        if (bodyMarker >= 0) {
            FEncrypted = true;
            FMessage.JISFlg = JisNamedAfter(lines, bodyMarker);
            if (!gpgPathUsable()) {
                FDialogs.information(QStringLiteral("GPG.exeのパス設定をしてください"));
                return false;
            }
            return FHooks->DecryptArmouredBody(lines, false, FMessage, FView);
        }
        FMessage.TextBody = lines;
        FView.setTextLines(FMessage.TextBody);
    } else if (ContainsCi(contentType, QStringLiteral("text/html"))) {
        FMessage.MDatType = MDatHtml;
        FMessage.HtmlBody = DecodedPartText(body);
        FView.showHtmlBody(FMessage.HtmlBody, FZoom);
    }
    return true;
}

bool TMailReader::gpgPathUsable() const
{
    if (FParams.isUnset(QStringLiteral("GPGPath"))) return false;
    return QFileInfo(FParams.value(QStringLiteral("GPGPath")).trimmed()).isFile();
}
