/*
 * Builds messages with TSmtpMessage and checks them in two ways: as raw bytes, for line lengths,
 * line ends and encoded words, and parsed back with GMime, for what a reader gets. Input()
 * supplies a complete message and a test changes the fields it is about. The order is build(),
 * then toBytes() once it has succeeded, then Parse(), whose result owns the message that all parts
 * and headers are read from. The cases turn on the charset: ISO-2022-JP needs some characters
 * replaced and must refuse others, while UTF-8 carries them. Header words and part bytes come back
 * in the message's charset, so the tests convert them to UTF-8 before comparing.
 */
#include "QStringPrint.h"
#include "message/GMimeSupport.h"
#include "sender/AddressLine.h"
#include "sender/SmtpMessage.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The built message parsed back with GMime.
struct TParsed {
    // Owns the parsed message. Parts and header strings taken from it are borrowed, so they must
    // be copied or used while this object lives.
    TGObjectRef<GMimeMessage> message;
    // Each encoded word decoded on its own: GMime's decoder joins adjacent
    // ISO-2022-JP words and loses all but the first.
    QString subject() const
    {
        QString out;
        for (const QString& word : rawHeader("Subject").split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
            // An encoded word splits at its question marks into five pieces: "=", the charset,
            // "B", the Base64 text and "=". Base64 has no question mark of its own, so the count
            // is reliable.
            const QStringList p = word.split(u'?');
            if (p.size() != 5 || !word.startsWith("=?")) {
                // Plain text gets back the space that the split removed. Between two encoded words
                // the space is only folding and is dropped, as RFC 2047 asks.
                out += u' ' + word;
                continue;
            }
            const QByteArray bytes = QByteArray::fromBase64(p[3].toLatin1());
            // Gives null when the bytes are not valid in the charset the word claims. The word
            // then adds nothing to the result, and the comparison in the calling test fails
            // instead of the helper crashing.
            gchar* utf8 = g_convert(bytes.constData(), bytes.size(), "UTF-8", p[1].toLatin1().constData(), nullptr, nullptr, nullptr);
            out += QString::fromUtf8(utf8);
            g_free(utf8);
        }
        return out;
    }
    QString header(const char* name) const
    {
        // GMime returns null for a header that is absent; the caller sees an empty string.
        const char* v = g_mime_object_get_header(GMIME_OBJECT(message.get()), name);
        return v ? QString::fromUtf8(v) : QString();
    }
    // The value still in its encoded form, for checks on the encoding itself and for subject(),
    // which does its own decoding.
    QString rawHeader(const char* name) const { return RawHeaderValue(GMIME_OBJECT(message.get()), name); }
};

TParsed Parse(const QByteArray& bytes)
{
    EnsureGMime();
    // The stream copies the buffer and the parser takes its own reference to the stream, so both
    // can be released below while the message lives on in the result.
    GMimeStream* s = g_mime_stream_mem_new_with_buffer(bytes.constData(), bytes.size());
    GMimeParser* p = g_mime_parser_new_with_stream(s);
    TParsed out;
    out.message.reset(g_mime_parser_construct_message(p, nullptr));
    g_object_unref(p);
    g_object_unref(s);
    return out;
}

// The values are chosen to cause trouble: ～ and － have look-alikes in JIS that must replace them,
// the sender's name contains a space, and 𠮟 lies outside the 16-bit range and is expected to go
// out as 叱.
TMessageInput Input(const QString& charset)
{
    TMessageInput in;
    in.charset = charset;
    in.fromName = QStringLiteral("差出 人");
    in.fromAddress = QStringLiteral("me@example.jp");
    in.toAddress = QStringLiteral("to@example.jp");
    in.subject = QStringLiteral("ご案内～第２回－新年会");
    in.body = QStringLiteral("山田様\n𠮟られた～\n");
    return in;
}

// A charset that is given wins whatever the flag says; only when none is given does the flag
// decide, true for UTF-8 and false for ISO-2022-JP.
TEST(SmtpMessage, CharsetRule)
{
    EXPECT_EQ(MessageCharset(kCharsetUtf8, false), kCharsetUtf8);
    EXPECT_EQ(MessageCharset(kCharsetJis, true), kCharsetJis);
    EXPECT_EQ(MessageCharset(QString(), true), kCharsetUtf8);
    EXPECT_EQ(MessageCharset(QString(), false), kCharsetJis);
}

TEST(SmtpMessage, HeadersAreBase64WordsInTheMessageCharset)
{
    for (const QString& charset : {kCharsetJis, kCharsetUtf8}) {
        TSmtpMessage m;
        ASSERT_TRUE(m.build(Input(charset))) << m.error().toStdString();
        QByteArray bytes;
        ASSERT_TRUE(m.toBytes(&bytes));
        EXPECT_FALSE(bytes.contains("\r\r")) << "one CR per line end";
        EXPECT_TRUE(bytes.contains("\r\nSubject: =?" + charset.toLatin1() + "?B?")) << bytes.left(600).constData();
        // Splitting at the line feed leaves the CR on each piece, so a limit of 78 allows 77
        // characters of text.
        for (const QByteArray& line : bytes.split('\n')) EXPECT_LE(line.size(), 78) << line.constData();
        const TParsed p = Parse(bytes);
        ASSERT_TRUE(p.message);
        // the full-width tilde and minus went out as their JIS forms
        EXPECT_EQ(p.subject(), QStringLiteral("ご案内〜第２回−新年会"));
        // Read raw: a plain ASCII address must not be wrapped in an encoded word, where a mail
        // server could not read it.
        EXPECT_EQ(p.rawHeader("To"), QStringLiteral("to@example.jp"));
        EXPECT_TRUE(p.header("From").contains(QStringLiteral("差出 人"))) << p.header("From").toStdString();
        EXPECT_TRUE(p.rawHeader("From").endsWith(QStringLiteral("<me@example.jp>")));
        GMimeObject* body = g_mime_message_get_mime_part(p.message.get());
        EXPECT_EQ(PartMimeType(body), QStringLiteral("text/plain"));
        EXPECT_EQ(g_mime_part_get_content_encoding(GMIME_PART(body)), GMIME_CONTENT_ENCODING_BASE64);
        EXPECT_EQ(QString::fromUtf8(g_mime_object_get_content_type_parameter(body, "charset")), charset);
        // This undoes the Base64 only; the bytes are still in the message's charset and need the
        // conversion on the next line.
        const QByteArray raw = DecodedPartBytes(body);
        gchar* utf8 = g_convert(raw.constData(), raw.size(), "UTF-8", charset.toLatin1().constData(), nullptr, nullptr, nullptr);
        ASSERT_NE(utf8, nullptr);
        // The line feeds of the input have become CR LF, and the replacements for 𠮟 and ～ are
        // expected in UTF-8 too, not just where ISO-2022-JP forces them.
        EXPECT_EQ(QString::fromUtf8(utf8), QStringLiteral("山田様\r\n叱られた〜\r\n"));
        g_free(utf8);
    }
}

TEST(SmtpMessage, AttachmentsFollowTheBodyWithEncodedNames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("見積書～2024.pdf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    static const char kPdf[] = "%PDF-1.4\n\0\xFF binary";  // a NUL and a high byte inside
    // sizeof counts past the NUL in the middle, and the 1 takes off only the terminator; a length
    // found by searching for the first NUL would cut the content after "%PDF-1.4" and its line
    // feed.
    const QByteArray content(kPdf, sizeof kPdf - 1);
    f.write(content);
    // Closed here so that the content is on disk before build() reads it by path.
    f.close();
    TMessageInput in = Input(kCharsetJis);
    in.attachments = {{QStringLiteral("見積書～2024.pdf"), path}};
    TSmtpMessage m;
    ASSERT_TRUE(m.build(in)) << m.error().toStdString();
    QByteArray bytes;
    ASSERT_TRUE(m.toBytes(&bytes));
    const TParsed p = Parse(bytes);
    GMimeObject* top = g_mime_message_get_mime_part(p.message.get());
    ASSERT_EQ(PartMimeType(top), QStringLiteral("multipart/mixed"));
    GMimeMultipart* mixed = GMIME_MULTIPART(top);
    // The body and one attachment; without attachments the body is the top part itself, as the
    // header test expects.
    ASSERT_EQ(g_mime_multipart_get_count(mixed), 2);
    EXPECT_EQ(PartMimeType(g_mime_multipart_get_part(mixed, 0)), QStringLiteral("text/plain"));
    GMimeObject* att = g_mime_multipart_get_part(mixed, 1);
    EXPECT_EQ(PartMimeType(att), QStringLiteral("application/octet-stream"));
    // The name shown to the receiver is normalised like the subject, ～ to 〜, although the file on
    // disk keeps its own spelling and is opened by the path given.
    EXPECT_EQ(PartFileName(att), QStringLiteral("見積書〜2024.pdf"));
    EXPECT_TRUE(RawHeaderValue(att, "Content-Disposition").contains(QStringLiteral("=?ISO-2022-JP?B?")));
    EXPECT_EQ(DecodedPartBytes(att), content);
}

TEST(SmtpMessage, RefusesWhatTheCharsetCannotCarryAndNamesIt)
{
    TMessageInput in = Input(kCharsetJis);
    // 吉 can be carried and its variant 𠮷 cannot. It is refused, not quietly turned into 吉, since
    // that would change a person's or firm's name; the error must show both the character and its
    // code point.
    in.body = QStringLiteral("吉野家は𠮷野家 😃");
    TSmtpMessage m;
    EXPECT_FALSE(m.build(in));
    EXPECT_TRUE(m.error().contains(QStringLiteral("𠮷"))) << m.error().toStdString();
    EXPECT_TRUE(m.error().contains(QStringLiteral("U+20BB7"))) << m.error().toStdString();
    // With a harmless body the next refusal can come only from the subject.
    in.body = QStringLiteral("ok");
    in.subject = QStringLiteral("😃");
    EXPECT_FALSE(m.build(in));
    EXPECT_TRUE(m.error().contains(QStringLiteral("U+1F603"))) << m.error().toStdString();

    in = Input(kCharsetUtf8);
    in.body = QStringLiteral("𠮷 😃");
    in.subject = QStringLiteral("😃");
    // The same object has refused twice by now, so this also shows that a failed build leaves
    // nothing behind that spoils a later one.
    ASSERT_TRUE(m.build(in));
    QByteArray bytes;
    ASSERT_TRUE(m.toBytes(&bytes));
    EXPECT_EQ(Parse(bytes).subject(), QStringLiteral("😃"));
}

TEST(SmtpMessage, MissingAttachmentFailsThatMessage)
{
    TMessageInput in = Input(kCharsetUtf8);
    in.attachments = {{QStringLiteral("gone.pdf"), QStringLiteral("/nonexistent/gone.pdf")}};
    TSmtpMessage m;
    EXPECT_FALSE(m.build(in));
    // Tells a file that could not be read from text that the charset cannot carry; build() returns
    // false for both.
    EXPECT_TRUE(m.attachmentFailed());
    EXPECT_TRUE(m.error().contains(QStringLiteral("gone.pdf")));
}

TEST(SmtpMessage, LongSubjectFoldsIntoWordsThatEachDecode)
{
    TMessageInput in = Input(kCharsetJis);
    // Sixty kana take 120 bytes in ISO-2022-JP, which is 160 characters of Base64 and so more than
    // one encoded word can hold. The ASCII tail checks that its space survives the folding.
    in.subject = QString(QStringLiteral("あいうえおかきくけこ")).repeated(6) + QStringLiteral(" end");
    TSmtpMessage m;
    ASSERT_TRUE(m.build(in));
    QByteArray bytes;
    ASSERT_TRUE(m.toBytes(&bytes));
    EXPECT_EQ(Parse(bytes).subject(), in.subject) << bytes.left(700).constData();
    // GMime's own decoder joins adjacent words: it reads them whole only when
    // no word but the last is padded.
    EXPECT_EQ(QString::fromUtf8(g_mime_message_get_subject(Parse(bytes).message.get())), in.subject);
}
// RFC 2047: no encoded word over 75 characters, and no line holding one
// over 76, the header's name included; each word decodes on its own.
TEST(SmtpMessage, EncodedWordsStayWithin75Characters)
{
    const QString subject = QString(QStringLiteral("ご案内：第２回新年会のお知らせ")).repeated(5);
    for (const QString& charset : {kCharsetJis, kCharsetUtf8}) {
        SCOPED_TRACE(charset.toStdString());
        TMessageInput in = Input(charset);
        in.subject = subject;
        // The sender's name is long as well, so folding is tested in a header where an address
        // follows the words.
        in.fromName = QString(QStringLiteral("株式会社サンプル営業部")).repeated(4);
        TSmtpMessage m;
        ASSERT_TRUE(m.build(in)) << m.error();
        QByteArray bytes;
        ASSERT_TRUE(m.toBytes(&bytes));
        // None of the three inner parts may contain a question mark, so a match cannot run on from
        // one word into the next.
        const QRegularExpression word("=\\?[^?]+\\?B\\?[^?]*\\?=");
        int words = 0;
        // The call to next() in the body is what advances the iterator, and ++words only counts;
        // without that call the loop would not end.
        for (auto it = word.globalMatch(QString::fromLatin1(bytes)); it.hasNext(); ++words)
            EXPECT_LE(it.next().capturedLength(), 75);
        // Guards the loop above, which would pass without checking anything if the pattern matched
        // nothing.
        EXPECT_GT(words, 4);
        for (const QByteArray& line : bytes.split('\n'))
            if (line.contains("=?")) EXPECT_LE(line.size() - 1, 76) << line.constData();  // less the CR
        EXPECT_EQ(Parse(bytes).subject(), subject);
    }
}

// A file name with a quote or a backslash no longer ends its parameter; the
// name goes in RFC 2231's form (continued when long) and as encoded words.
TEST(SmtpMessage, AttachmentNamesInRfc2231FormWithQuotesEscaped)
{
    QTemporaryDir dir;
    // One name each for three problems: characters that are special inside a quoted string, a ①
    // that ISO-2022-JP cannot carry, and a length that needs several pieces.
    const QStringList names{QStringLiteral("re\"port\\2024.pdf"), QStringLiteral("見積書「\"特別\"」①.pdf"),
                            QString(QStringLiteral("とても長い添付ファイルの名前")).repeated(4) + QStringLiteral(".xlsx")};
    TMessageInput in = Input(kCharsetJis);
    for (const QString& name : names) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        in.attachments.append({name, f.fileName()});
    }
    TSmtpMessage m;
    ASSERT_TRUE(m.build(in)) << m.error();
    QByteArray bytes;
    ASSERT_TRUE(m.toBytes(&bytes));
    for (const QByteArray& line : bytes.split('\n')) EXPECT_LE(line.size(), 78) << line.constData();
    // The first name in both its forms: in the quoted string the quote and the backslash each get
    // a backslash before them, and in the RFC 2231 form they are %22 and %5C.
    EXPECT_TRUE(bytes.contains("filename=\"re\\\"port\\\\2024.pdf\"")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("filename*=UTF-8''re%22port%5C2024.pdf"));
    // Pieces are numbered from 0, so *1 is the second one; the star after it marks the piece as
    // percent-encoded.
    EXPECT_TRUE(bytes.contains("filename*1*=")) << "the long name is continued";
    const TParsed p = Parse(bytes);
    GMimeMultipart* mixed = GMIME_MULTIPART(g_mime_message_get_mime_part(p.message.get()));
    ASSERT_EQ(g_mime_multipart_get_count(mixed), 4);
    for (int i = 0; i < names.size(); ++i) {
        // Part 0 is the body, so attachment i is part i + 1.
        GMimeObject* part = g_mime_multipart_get_part(mixed, i + 1);
        EXPECT_EQ(QString::fromUtf8(g_mime_part_get_filename(GMIME_PART(part))), names[i]);
        EXPECT_EQ(PartFileName(part), names[i]) << "as this program's viewer reads it";
        // The plain parameter alone, as an old reader sees it: encoded words
        // (UTF-8 where ISO-2022-JP cannot carry ①).
        if (i == 0) continue;  // ASCII: the escaped quoted string above
        const QString raw = RawHeaderValue(part, "Content-Type");
        // The 6 is the length of name=" and the value runs to the next quote, which is enough
        // because encoded words contain none. simplified() turns the folds of the header into
        // single spaces, where the words are then split.
        const QString plain = raw.mid(raw.indexOf("name=\"") + 6).section(u'"', 0, 0).simplified();
        QString decoded;
        for (const QString& word : plain.split(u' ')) {
            const QStringList w = word.split(u'?');
            ASSERT_EQ(w.size(), 5) << word;
            const QByteArray bytes = QByteArray::fromBase64(w[3].toLatin1());
            gchar* utf8 = g_convert(bytes.constData(), bytes.size(), "UTF-8", w[1].toLatin1().constData(), nullptr, nullptr, nullptr);
            decoded += QString::fromUtf8(utf8);
            g_free(utf8);
        }
        EXPECT_EQ(decoded, names[i]);
    }
}
} // namespace
