// ReadMailFile on small messages: header rules, bodies, attachments, the
// hand-offs to TNEF and gpg, and input that is not a proper message.
#include "message/MailReader.h"
#include "core/ParameterList.h"
#include "core/ScriptedDialogs.h"
#include "message/GMimeSupport.h"
#include "message/LongHeaders.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>

namespace {

// Stands in for the real extraction and decryption. It counts the calls, keeps what the reader
// handed over, and answers with a result the test sets beforehand, so a test can steer whether the
// read goes on. The counts grow over several reads with the same object, while armouredLines and
// withParts hold the last call.
struct TRecordingHooks : IReaderHooks {
    int tnefCalls = 0;
    QStringList listAtTnef;
    bool tnefResult = true;
    int armouredCalls = 0;
    QStringList armouredLines;
    bool withParts = false;
    bool armouredResult = true;

    bool DecryptTnefA1(TCurrentMessage& message, IMessageView&) override
    {
        ++tnefCalls;
        // Copied during the call, not afterwards, so the test can see that the attachment was
        // already listed when the hook ran.
        for (const auto& e : message.AttachmentsI) listAtTnef << e.caption;
        return tnefResult;
    }
    bool DecryptArmouredBody(const QStringList& lines, bool parts, TCurrentMessage&, IMessageView&) override
    {
        ++armouredCalls;
        armouredLines = lines;
        withParts = parts;
        return armouredResult;
    }
};

// A multipart/mixed message with the given parts (each: headers, blank line, body).
QByteArray Multipart(const QByteArray& headers, const QList<QByteArray>& parts, const QByteArray& type = "mixed")
{
    // headers must be empty or end with a line break, as the MIME lines follow it directly. The
    // preamble stands before the first boundary, where mail readers must ignore it, so no test
    // should ever see it in a body.
    QByteArray m = headers + "MIME-Version: 1.0\nContent-Type: multipart/" + type + "; boundary=\"XX\"\n\npreamble\n";
    // The line break added after each part belongs to the next boundary by the MIME rules, so a
    // part ending in "plain body" is read without a trailing empty line.
    for (const auto& p : parts) m += "--XX\n" + p + "\n";
    return m + "--XX--\n";
}

const QByteArray kPlain = "Content-Type: text/plain; charset=utf-8\n\nplain body";
const QByteArray kHtml = "Content-Type: text/html; charset=utf-8\n\n<p>html body</p>";

QByteArray Attachment(const QByteArray& type, const QByteArray& name)
{
    // A null name leaves out both the name parameter and the Content-Disposition line, which makes
    // an attachment with no name at all. The body AAECAwQF decodes to the six bytes 00 to 05.
    QByteArray h = "Content-Type: " + type + (name.isNull() ? "" : "; name=\"" + name + "\"") + "\n";
    if (!name.isNull()) h += "Content-Disposition: attachment; filename=\"" + name + "\"\n";
    return h + "Content-Transfer-Encoding: base64\n\nAAECAwQF";
}

// Fixture for reads without a real gpg or TNEF extraction. The message, view, dialogs and recorded
// waits live as long as the test, while each read gets a new TMailReader. Checks after a second
// read therefore also show what the reader resets, and a test that needs a clean view assigns a
// new one.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Dates are shown in local time, so the zone is fixed; tzset() makes the C library take up
        // the changed variable in a process that is already running.
        qputenv("TZ", "Asia/Tokyo");
        tzset();
        ASSERT_TRUE(dir.isValid());
        // As on a first start: every parameter holds the unset marker.
        for (int i = 0; i < params.count(); ++i) params.setValueAt(i, kUnsetMarker);
    }

    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    void readFile(const QString& path, IReaderHooks* hooks = nullptr)
    {
        TMailReader reader(message, params, view, dialogs, dir.path(), hooks);
        // Records the requested pauses instead of sleeping, which keeps the tests quick and lets
        // them check the lengths. The list is not emptied between reads.
        reader.setInterfaceWait([this](std::uint32_t ms) { waits.push_back(ms); });
        reader.ReadMailFile(path);
        // The reader ends with this function, so its results are copied into the fixture for the
        // test to look at.
        completed = reader.completed();
        zoom = reader.zoomFactor();
        zoomFixed = reader.zoomFixedFlg();
    }
    void read(const QByteArray& content, IReaderHooks* hooks = nullptr) { readFile(write("m.eml", content), hooks); }

    // The read ran to its end: status text and DBUpdate.
    void expectCompleted()
    {
        EXPECT_TRUE(completed);
        EXPECT_EQ(view.statusText, QStringLiteral("メッセージを表示しました"));
        EXPECT_TRUE(view.isEnabled("DBUpdate"));
    }

    QTemporaryDir dir;
    TCurrentMessage message;
    TParameterList params;
    TRecordingMessageView view;
    TScriptedDialogs dialogs;
    std::vector<std::uint32_t> waits;
    bool completed = false;
    double zoom = 0;
    bool zoomFixed = false;
};

TEST_F(ReaderTest, FillsTheEightFieldsFromTheHeader)
{
    // The subject is folded: the line break and the blank after it count as a single blank, which
    // gives "and more". The encoded words in the sender and the subject use different charsets.
    read("Message-Id: <abc.123@example.jp>\n"
         "Date: Mon, 02 Jan 2023 12:34:56 +0900\n"
         "X-Account-Key: account3\n"
         "From: =?UTF-8?B?5Za25qWt?= <eigyo@example.jp>\n"
         "To: Taro <taro@example.jp>\n"
         "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= and\n more\n"
         "Content-Type: text/plain; charset=utf-8\n\nbody\n");
    // The values follow the member order of the record: id, date, account, sender name and
    // address, recipient name and address, subject.
    const THeaderRecord expected{"<abc.123@example.jp>", "2023/01/02 12:34:56", "account3", QStringLiteral("営業"),
                                 "eigyo@example.jp",     "Taro",                "taro@example.jp",
                                 QStringLiteral("テスト and more")};
    EXPECT_EQ(message.Header, expected);
    // The view gets the same eight values as the record, so what is shown and what is stored can't
    // differ.
    EXPECT_EQ(view.header, expected);
    EXPECT_EQ(view.textLines, QStringList{"body"});
    EXPECT_EQ(message.MDatType, MDatText);
    expectCompleted();
}

// Long subjects and names come as several encoded words; each word's padding
// ends only that word, and a character split between two words of one
// charset comes out whole.
TEST_F(ReaderTest, HeaderTextOfSeveralEncodedWordsIsDecodedWhole)
{
    struct Case {
        const char* what;
        QByteArray encoded;
        QString decoded;
    };
    // The split cases can't be decoded word by word. Gw== is the single byte ESC and the next word
    // begins with $B, so the escape sequence exists only once the bytes are joined. Likewise
    // 6K2w6Q== ends with E9, the first byte of 題, and its other two bytes, A1 8C, open the next
    // word. Blanks between two encoded words vanish; blanks beside plain text stay.
    const Case cases[] = {
        {"three padded ISO-2022-JP words, folded",
         "=?ISO-2022-JP?B?GyRCIVo9RU1XIVtNaD01JE5Eak5jMnE1RCQ=?=\n =?ISO-2022-JP?B?TjVEQmokSDtxTkEkSyREJCQkRiROJDQwRkY=?=\n =?ISO-2022-JP?B?YiFKMUQ2SEl0ISYzK0gvSXQ5Z0YxIUsbKEI=?=",
         QStringLiteral("【重要】来週の定例会議の議題と資料についてのご案内（営業部・開発部合同）")},
        {"ISO-2022-JP split inside an escape sequence",
         "=?iso-2022-jp?B?Gw==?= =?iso-2022-jp?B?JEJEak5jMnE1RBsoQg==?=",
         QStringLiteral("定例会議")},
        {"Shift_JIS character split, folded with a tab",
         "=?Shift_JIS?B?jpGX?=\n\t=?Shift_JIS?B?v4LMgrKIxJPg?=",
         QStringLiteral("資料のご案内")},
        {"UTF-8 character split",
         "=?UTF-8?B?6K2w6Q==?= =?UTF-8?B?oYzjgajos4fmlpnwn5iA?=",
         QStringLiteral("議題と資料😀")},
        {"Q words, UTF-8 character split",
         "=?UTF-8?Q?=E8=AD=B0=E9=A1?= =?UTF-8?Q?=8C=E3=81=A8=E8=B3=87=E6=96=99=F0=9F=98=80?=",
         QStringLiteral("議題と資料😀")},
        {"plain text between words keeps its blanks",
         "Fwd =?UTF-8?B?5Lya6K2w?= =?UTF-8?B?6LOH5paZ?= and =?UTF-8?B?5qGI5YaF?=",
         QStringLiteral("Fwd 会議資料 and 案内")},
        {"two charsets side by side",
         "=?UTF-8?B?5Lya6K2w?= =?ISO-2022-JP?B?GyRCO3FOQRsoQg==?=",
         QStringLiteral("会議資料")},
    };
    // Each text is tried in five places: the sender, the recipient, the subject, and both name
    // parameters of an attachment. Encoded words inside quoted parameters are outside the standard
    // but common in mail, so they must decode as well.
    for (const Case& c : cases) {
        read(Multipart("Message-Id: <m@x>\nDate: Mon, 02 Jan 2023 12:34:56 +0900\n"
                       "From: " + c.encoded + " <from@example.jp>\n"
                       "To: " + c.encoded + " <to@example.jp>\n"
                       "Subject: " + c.encoded + "\n",
                       {kPlain, "Content-Type: application/octet-stream; name=\"" + c.encoded + "\"\n"
                                "Content-Disposition: attachment; filename=\"" + c.encoded + "\"\n"
                                "Content-Transfer-Encoding: base64\n\nAAECAwQF"}));
        EXPECT_EQ(message.Header.MessageSubject, c.decoded) << c.what;
        EXPECT_EQ(message.Header.SenderName, c.decoded) << c.what;
        EXPECT_EQ(message.Header.RecieveName, c.decoded) << c.what;
        // ASSERT because the next line reads element 0.
        ASSERT_EQ(message.AttachmentsI.size(), 1) << c.what;
        EXPECT_EQ(message.AttachmentsI[0].caption, c.decoded) << c.what;
    }
}

TEST_F(ReaderTest, DateInLocalTimeElseFromApparentlyTo)
{
    // A Date field is converted: 03:34:56 at +0000 is 12:34:56 in Tokyo. A time of exactly
    // midnight is left out, so only the date remains. The time from X-Apparently-To is taken as
    // written, without conversion: 08:09:10 +0000 stays 08:09:10. It is used when Date is missing
    // or can't be read, and an unknown month or a missing time leaves the field empty.
    const std::pair<QByteArray, QString> cases[] = {
        {"Date: Mon, 02 Jan 2023 12:34:56 +0900\n", "2023/01/02 12:34:56"},
        {"Date: Mon, 02 Jan 2023 03:34:56 +0000\n", "2023/01/02 12:34:56"},
        {"Date: Mon, 02 Jan 2023 00:00:00 +0900\n", "2023/01/02"},
        {"X-Apparently-To: me@example.jp via 10.0.0.1; Tue, 7 Feb 2023 08:09:10 +0000\n", "2023/02/07 08:09:10"},
        {"Date: not a date\nX-Apparently-To: x; Tue, 7 Feb 2023 08:09:10 +0000\n", "2023/02/07 08:09:10"},
        {"X-Apparently-To: x; Tue, 7 Foo 2023 08:09:10 +0000\n", ""},
        {"X-Apparently-To: x; Tue, 7 Feb 2023\n", ""},
        {"", ""},
    };
    for (const auto& [headers, date] : cases) {
        read("Message-Id: <d@x>\n" + headers + "Subject: s\nContent-Type: text/plain\n\nb\n");
        EXPECT_EQ(message.Header.MessageDate, date) << headers.constData();
        EXPECT_EQ(message.Header.MessageSubject, "s") << "the read goes on";
        expectCompleted();
    }
}

TEST_F(ReaderTest, SenderAndRecipientRules)
{
    // One account of the user's own, against which the recipient cases below are matched. The name
    // part, including the brackets in it, is what should appear for its address.
    params.setValue("MailAccount3", "Support (work) <support@example.jp>");
    // Quotes around a name are removed in pairs only: 'Eigyo' loses them, 'Eigyo with one quote
    // keeps it. The bytes EF BC 9C and EF BC 9E are full-width angle brackets and are removed in
    // the same way. An own address is found without regard to case, but the address itself is kept
    // as the mail has it, so SUPPORT stays in capitals.
    const struct {
        QByteArray from, to;
        QString senderName, senderAddress, recieveName, recieveAddress;
    } cases[] = {
        {"'Eigyo' <e@x.jp>", "a@x.jp", "Eigyo", "e@x.jp", "", "a@x.jp"},
        {"\xEF\xBC\x9C" "Eigyo\xEF\xBC\x9E <e@x.jp>", "a@x.jp", "Eigyo", "e@x.jp", "", "a@x.jp"},
        {"'Eigyo <e@x.jp>", "a@x.jp", "'Eigyo", "e@x.jp", "", "a@x.jp"},
        {"e@x.jp", "\"=?UTF-8?B?5Y+X5LuY?=\" <u@x.jp>", "", "e@x.jp", QStringLiteral("受付"), "u@x.jp"},
        {"e@x.jp", "=?UTF-8?B?5Y+X5LuY?= <u@x.jp>", "", "e@x.jp", QStringLiteral("受付"), "u@x.jp"},
        {"e@x.jp", "=?iso-2022-jp?B?GyRCPHVJVRsoQg==?= <u@x.jp>", "", "e@x.jp", QStringLiteral("受付"), "u@x.jp"},
        {"e@x.jp", "=?UTF-8?Q?=E5=8F=97=E4=BB=98?= <u@x.jp>", "", "e@x.jp", QStringLiteral("受付"), "u@x.jp"},
        {"e@x.jp", "\"Taro Yamada\" <t@x.jp>", "", "e@x.jp", "Taro Yamada", "t@x.jp"},
        {"e@x.jp", "'Taro' <t@x.jp>", "", "e@x.jp", "Taro", "t@x.jp"},
        // Own accounts: a bare address or an address used as the name.
        {"e@x.jp", "support@example.jp", "", "e@x.jp", "Support (work)", "support@example.jp"},
        {"e@x.jp", "<SUPPORT@example.jp>", "", "e@x.jp", "Support (work)", "SUPPORT@example.jp"},
        {"e@x.jp", "support@example.jp <support@example.jp>", "", "e@x.jp", "Support (work)", "support@example.jp"},
        {"e@x.jp", "\"support@example.jp\" <support@example.jp>", "", "e@x.jp", "Support (work)", "support@example.jp"},
        {"e@x.jp", "other@example.jp", "", "e@x.jp", "", "other@example.jp"},
        // Only the first recipient.
        {"e@x.jp", "A <a@x.jp>, B <b@x.jp>", "", "e@x.jp", "A", "a@x.jp"},
        {"e@x.jp", "a@x.jp, b@x.jp", "", "e@x.jp", "", "a@x.jp"},
        {"e@x.jp", "A <a@x.jp>,\n B <b@x.jp>", "", "e@x.jp", "A", "a@x.jp"},
    };
    for (const auto& c : cases) {
        // The names go in as raw header text, so a case can contain a folded line: the last one
        // breaks after the comma, and the second recipient must still be ignored.
        read("Message-Id: <r@x>\nFrom: " + c.from + "\nTo: " + c.to + "\nContent-Type: text/plain\n\nb\n");
        EXPECT_EQ(message.Header.SenderName, c.senderName) << c.from.constData();
        EXPECT_EQ(message.Header.SenderAddress, c.senderAddress) << c.from.constData();
        EXPECT_EQ(message.Header.RecieveName, c.recieveName) << c.to.constData();
        EXPECT_EQ(message.Header.RecieveAddress, c.recieveAddress) << c.to.constData();
    }
}

TEST_F(ReaderTest, BodyTypeFollowsTheLastBodyMet)
{
    // text says whether the view shows exactly "plain body", and html whether an HTML body was
    // shown. The kind follows the order of the parts: HTML before plain text gives MDatText
    // although both are shown. The calendar part has the kind text but no text in the view, and a
    // message with nothing but an attachment has no kind.
    const struct {
        const char* what;
        QByteArray message;
        int mdat;
        bool text, html;
    } cases[] = {
        {"html only, no parts", "Content-Type: text/html\n\n<p>x</p>\n", MDatHtml, false, true},
        {"html as the only part", Multipart("", {kHtml}), MDatHtml, false, true},
        {"plain then html", Multipart("", {kPlain, kHtml}, "alternative"), MDatHtml, true, true},
        {"html then plain", Multipart("", {kHtml, kPlain}, "alternative"), MDatText, true, true},
        {"plain, no parts", "Content-Type: text/plain\n\nplain body\n", MDatText, true, false},
        // Plain text by the mail standard's default.
        {"no Content-Type", "Subject: s\n\nplain body\n", MDatText, true, false},
        {"other text type", "Content-Type: text/calendar\n\nBEGIN\n", MDatText, false, false},
        {"attachment only", Multipart("", {Attachment("application/pdf", "a.pdf")}), MDatNone, false, false},
        {"nested alternative", Multipart("", {"Content-Type: multipart/alternative; boundary=YY\n\n--YY\n" + kPlain
                                                  + "\n--YY\n" + kHtml + "\n--YY--",
                                              Attachment("image/png", "p.png")}),
         MDatHtml, true, true},
    };
    for (const auto& c : cases) {
        read(c.message);
        EXPECT_EQ(message.MDatType, c.mdat) << c.what;
        // Compares two truth values, so one line covers both the cases that must show the text and
        // those that must not.
        EXPECT_EQ(view.textLines == QStringList{"plain body"}, c.text) << c.what;
        EXPECT_EQ(view.htmlShown, c.html) << c.what;
        EXPECT_EQ(message.TextBody, view.textLines) << c.what;
        expectCompleted();
    }
    // The HTML body arrives decoded, at this read's zoom.
    read(Multipart("", {kHtml}));
    EXPECT_EQ(view.html, "<p>html body</p>");
    // ZOOM was unset before the reads, so its default of 70 percent applies.
    EXPECT_DOUBLE_EQ(view.zoom, 0.7);
}

TEST_F(ReaderTest, AttachmentsAreListedWithCaptionsAndIcons)
{
    // One attachment with no name, one whose name has no extension and one with an encoded name,
    // as each gets its caption or its icon in a different way.
    read(Multipart("Message-Id: <a@x>\n", {kPlain, Attachment("application/octet-stream", QByteArray()),
                                            Attachment("application/octet-stream", "report"),
                                            Attachment("application/pdf", "=?UTF-8?B?5aCx5ZGK?=.pdf")}));
    ASSERT_EQ(view.captionsI(), (QStringList{"ver.dat", "report", QStringLiteral("報告.pdf")}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(view.attachmentsI[i].iconIndex, i);
    // The nameless attachment is registered as ver.dat, a name without an extension uses the .dat
    // icon, and otherwise the extension itself decides.
    EXPECT_EQ(view.registeredIcons, (QStringList{"ver.dat", ".dat", ".pdf"}));
    EXPECT_EQ(view.iconRebuilds, 3);
    // One pause of 100 ms for each attachment.
    EXPECT_EQ(waits, (std::vector<std::uint32_t>{100, 100, 100}));
    // The last attachment has an extension, so there is something to choose a program by.
    EXPECT_TRUE(view.isEnabled("OpenWithA1"));
    EXPECT_TRUE(view.isEnabled("OpenWith"));
    // The attachments come after the text in the message, so their page is in front at the end.
    EXPECT_EQ(view.activePage, PageAttachmentsI);
    EXPECT_EQ(view.textLines, QStringList{"plain body"});
    // The record keeps the parts for saving later.
    ASSERT_EQ(message.AttachmentsI.size(), 3);
    EXPECT_EQ(PartFileName(message.AttachmentsI[1].part), "report");
    // The length is given because the data begins with a zero byte, at which a plain string
    // literal would end.
    EXPECT_EQ(DecodedPartBytes(message.AttachmentsI[2].part), QByteArray("\x00\x01\x02\x03\x04\x05", 6));
    expectCompleted();

    // Without an extension OpenWith stays off (a clear leaves commands as they are).
    view = TRecordingMessageView{};
    read(Multipart("", {Attachment("application/octet-stream", "report")}));
    EXPECT_FALSE(view.isEnabled("OpenWithA1"));
}

TEST_F(ReaderTest, TheLastEventDecidesThePageInFront)
{
    // Both reads have the same two parts in opposite order, so a fixed preference for one page
    // would fail one of them.
    read(Multipart("", {kHtml, Attachment("application/pdf", "a.pdf")}));
    EXPECT_EQ(view.activePage, PageAttachmentsI);
    read(Multipart("", {Attachment("application/pdf", "a.pdf"), kHtml}));
    EXPECT_EQ(view.activePage, PageHtml);
    EXPECT_TRUE(view.tabVisible[PageAttachmentsI]);
}

TEST_F(ReaderTest, TnefAttachmentRunsTheExtractionAtOnce)
{
    TRecordingHooks hooks;
    read(Multipart("", {kPlain, Attachment("application/ms-tnef", "winmail.dat")}), &hooks);
    EXPECT_EQ(hooks.tnefCalls, 1);
    // The attachment is already in the list when the extraction is called, so the hook can find it
    // there.
    EXPECT_EQ(hooks.listAtTnef, QStringList{"winmail.dat"});
    EXPECT_TRUE(message.TnefFlg);
    expectCompleted();

    // A later ordinary attachment clears the flag again.
    read(Multipart("", {Attachment("Application/MS-TNEF", "winmail.dat"), Attachment("application/pdf", "a.pdf")}),
         &hooks);
    // The second call shows that the content type is compared without regard to case. The count
    // includes the call of the first read.
    EXPECT_EQ(hooks.tnefCalls, 2);
    // The flag describes the last attachment and not the whole message.
    EXPECT_FALSE(message.TnefFlg);

    // A failed extraction ends the read at that part. DBUpdate outlives a
    // clear, so the view starts afresh to see that it is not enabled.
    hooks.tnefResult = false;
    view = TRecordingMessageView{};
    read(Multipart("", {Attachment("application/pdf", "a.pdf"), Attachment("application/ms-tnef", "winmail.dat"),
                        Attachment("application/zip", "z.zip"), kHtml}),
         &hooks);
    // winmail.dat is listed although its extraction fails, because listing comes first. The zip
    // file and the HTML part after it are never reached.
    EXPECT_EQ(view.captionsI(), (QStringList{"a.pdf", "winmail.dat"}));
    EXPECT_FALSE(view.htmlShown);
    EXPECT_FALSE(completed);
    // The final status text is written at the very end of a read, so an empty one shows that the
    // read broke off.
    EXPECT_TRUE(view.statusText.isEmpty());
    EXPECT_FALSE(view.isEnabled("DBUpdate"));

    // Without hooks the attachment is simply listed.
    read(Multipart("", {Attachment("application/ms-tnef", "winmail.dat")}));
    EXPECT_TRUE(message.TnefFlg);
    EXPECT_EQ(view.captionsI(), QStringList{"winmail.dat"});
    expectCompleted();
}

TEST_F(ReaderTest, ZoomParameters)
{
    read(Multipart("", {kHtml}));
    // The reader writes the defaults into the parameters when they are unset, so the next read and
    // any settings display find real values.
    EXPECT_EQ(params.value("ZOOM"), "70");
    EXPECT_EQ(params.value("ZoomFixed"), "1");
    EXPECT_DOUBLE_EQ(zoom, 0.7);
    EXPECT_DOUBLE_EQ(view.zoom, 0.7);
    EXPECT_TRUE(zoomFixed);

    // The parameter is a percentage and the view takes a factor: 150 becomes 1.5.
    params.setValue("ZOOM", "150");
    params.setValue("ZoomFixed", "0");
    read(Multipart("", {kHtml}));
    EXPECT_DOUBLE_EQ(view.zoom, 1.5);
    EXPECT_FALSE(zoomFixed);

    // Not a number: reported, and the file is not even loaded.
    params.setValue("ZOOM", "abc");
    // A new view is needed because the reads above enabled DBUpdate, and that stays on.
    view = TRecordingMessageView{};
    read("Message-Id: <z@x>\nContent-Type: text/plain\n\nbody\n");
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, "error");
    EXPECT_TRUE(dialogs.shown[0].text.contains("abc"));
    EXPECT_TRUE(message.Header.MessageId.isEmpty());
    // The read before left its lines in the record, so an empty list shows that the old message is
    // gone even though the new one was not loaded.
    EXPECT_TRUE(message.RawLines.isEmpty());
    EXPECT_FALSE(completed);
    EXPECT_FALSE(view.isEnabled("DBUpdate"));
}

// Shaped like an encrypted block but with no real data in it. The tests here end at the hook or
// before it, so the text only has to be recognised. Its Charset line is what sets JISFlg.
const QByteArray kArmoured = "-----BEGIN PGP MESSAGE-----\nCharset: ISO-2022-JP\n\nhQEMA5\n=abcd\n-----END PGP MESSAGE-----\n";

TEST_F(ReaderTest, ArmouredPartWithoutGpgStopsTheRead)
{
    TRecordingHooks hooks;
    read(Multipart("Message-Id: <p@x>\n", {"Content-Type: text/plain\n\n" + kArmoured,
                                            Attachment("application/pdf", "a.pdf")}),
         &hooks);
    // A part of a multipart message gets its own wording, with GPG2.exe. A message without parts
    // is answered with GPG.exe, as the test for bare armour shows.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("GPG2.exeのパス設定をしてください")});
    EXPECT_EQ(hooks.armouredCalls, 0);
    EXPECT_TRUE(view.captionsI().isEmpty()) << "later parts are not handled";
    // The kind turns to MDatPgp only once the block is handed to decryption; until then it is that
    // of the text part.
    EXPECT_EQ(message.MDatType, MDatText);
    // The flag comes from the armour lines, which are examined before the gpg path is checked.
    EXPECT_TRUE(message.JISFlg);
    EXPECT_TRUE(view.textLines.isEmpty());
    // The header was filled in before the parts were handled, so it remains after the stop.
    EXPECT_EQ(message.Header.MessageId, "<p@x>");
    EXPECT_FALSE(completed);
    EXPECT_TRUE(view.statusText.isEmpty());
    EXPECT_FALSE(view.isEnabled("DBUpdate"));

    // A GPGPath naming a folder counts as missing.
    params.setValue("GPGPath", dir.path());
    read(Multipart("", {"Content-Type: text/plain\n\n" + kArmoured}), &hooks);
    EXPECT_EQ(hooks.armouredCalls, 0);
    EXPECT_FALSE(completed);
}

TEST_F(ReaderTest, ArmouredPartIsHandedToDecryption)
{
    TRecordingHooks hooks;
    // The blanks around the path must be ignored. The file isn't executable and never runs: at
    // this point it only has to exist, as the hook takes the place of the decryption.
    params.setValue("GPGPath", " " + write("gpg", "#!/bin/sh\n") + " ");
    read(Multipart("", {"Content-Type: text/plain\n\nHi\n-----BEGIN PGP MESSAGE-----\nVersion: 1\n\nhQEMA5\n"
                        "-----END PGP MESSAGE-----\n",
                        Attachment("application/pdf", "a.pdf")}),
         &hooks);
    EXPECT_EQ(hooks.armouredCalls, 1);
    EXPECT_TRUE(hooks.withParts);
    EXPECT_EQ(hooks.armouredLines.first(), "Hi");
    // The lines are Hi, the BEGIN line, Version, the blank line, the data and the END line. In a
    // text part the armour headers are passed on, and so is text before the block, while a message
    // without parts loses its armour headers.
    EXPECT_EQ(hooks.armouredLines.size(), 6);
    EXPECT_FALSE(message.JISFlg);
    EXPECT_EQ(view.captionsI(), QStringList{"a.pdf"});
    // Still the encrypted kind after the pdf attachment: attachments don't change the kind of the
    // body.
    EXPECT_EQ(message.MDatType, MDatPgp);
    expectCompleted();
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(ReaderTest, BareArmouredTextIsReadAsAMessageWithoutParts)
{
    TRecordingHooks hooks;
    const QByteArray armoured = "-----BEGIN PGP MESSAGE-----\nComment: iso-2022-jp text\n\nhQEMA5\n=abcd\n"
                                "-----END PGP MESSAGE-----\n";
    // The first read has no GPGPath and shows the stop; the second reads the same text with the
    // path set.
    read(armoured, &hooks);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("GPG.exeのパス設定をしてください")});
    EXPECT_EQ(message.MDatType, MDatText);
    EXPECT_FALSE(completed);

    params.setValue("GPGPath", write("gpg", "#!/bin/sh\n"));
    read(armoured, &hooks);
    EXPECT_EQ(hooks.armouredCalls, 1);
    EXPECT_FALSE(hooks.withParts);
    // The armour header lines are dropped; the marker line, a blank line, the body.
    EXPECT_EQ(hooks.armouredLines,
              (QStringList{"-----BEGIN PGP MESSAGE-----", "", "hQEMA5", "=abcd", "-----END PGP MESSAGE-----"}));
    // The name of the charset stands in a Comment line in small letters here, and in a Charset
    // line in capitals in the other tests. Both set the flag.
    EXPECT_TRUE(message.JISFlg);
    EXPECT_EQ(message.MDatType, MDatPgp);
    expectCompleted();

    // A failed decryption ends the read.
    hooks.armouredResult = false;
    // The hook's answer decides the rest of the read: false ends it, without the status text and
    // without completion.
    read(armoured, &hooks);
    EXPECT_FALSE(completed);
}

TEST_F(ReaderTest, RawLinesOutliveTheFile)
{
    // A re-opened stored message's working copy is removed after the read;
    // its lines must stay for saving.
    const QString path = write("stored.eml", "Message-Id: <r@x>\r\nSubject: s\r\n\r\nbody \xE5\x8F\x97\r\n");
    readFile(path);
    ASSERT_TRUE(QFile::remove(path));
    // Lines are kept without their CR LF, and bytes beyond ASCII are read as UTF-8.
    EXPECT_EQ(message.RawLines.lines(),
              (QStringList{"Message-Id: <r@x>", "Subject: s", "", QStringLiteral("body 受")}));
    // The parsed message must hold the content itself too: a stream still tied to the deleted
    // file's path could not be opened again. Here the CR LF is kept, unlike in the raw lines.
    EXPECT_EQ(DecodedPartText(g_mime_message_get_mime_part(message.ParsedMessage.get())), "body \u53D7\r\n");
}

TEST_F(ReaderTest, StoredMessageLeavesDBUpdateOff)
{
    // The view says whether the message on show is a stored one, so this has to be set before the
    // read.
    view.storedMessage = true;
    read("Message-Id: <s@x>\nContent-Type: text/plain\n\nbody\n");
    EXPECT_TRUE(completed);
    EXPECT_EQ(view.statusText, QStringLiteral("メッセージを表示しました"));
    EXPECT_FALSE(view.isEnabled("DBUpdate"));
}

TEST_F(ReaderTest, BodiesAreDecodedByCharsetAndTransferEncoding)
{
    // ① is not in the basic JIS character set. The bytes 87 40 in Shift_JIS and 2D 21 in
    // ISO-2022-JP are vendor extensions, so both names must be decoded by the extended tables. A
    // soft line break, an equals sign at the line end, joins the two lines. An unknown charset
    // name must not lose the text.
    const std::pair<QByteArray, QStringList> cases[] = {
        {"Content-Type: text/plain; charset=Shift_JIS\nContent-Transfer-Encoding: base64\n\n"
         + QByteArray::fromHex("93fa967b8cea0d0a8740").toBase64() + "\n",
         {QStringLiteral("日本語"), QStringLiteral("①")}},
        {"Content-Type: text/plain; charset=\"iso-2022-jp\"\n\n\x1B$B$3$s$K$A$O\x1B(B\n\x1B$B-!\x1B(B x\n",
         {QStringLiteral("こんにちは"), QStringLiteral("① x")}},
        {"Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
         "caf=C3=A9 soft=\n break\n",
         {QStringLiteral("café soft break")}},
        {"Content-Type: text/plain; charset=EUC-JP\nContent-Transfer-Encoding: 8bit\n\n\xC6\xFC\xCB\xDC\n",
         {QStringLiteral("日本")}},
        {"Content-Type: text/plain; charset=x-unheard-of\n\nplain\n", {"plain"}},
    };
    for (const auto& [mime, lines] : cases) {
        read(Multipart("", {mime}));
        EXPECT_EQ(view.textLines, lines) << mime.constData();
    }
    // HTML without a charset parameter follows its own declaration.
    read(Multipart("", {"Content-Type: text/html\n\n<meta charset=\"shift_jis\"><p>" + QByteArray::fromHex("93fa967b")
                        + "</p>"}));
    // The header names no charset, so the meta element inside the HTML has to be used. The bytes
    // 93 FA 96 7B are 日本 in Shift_JIS and not valid UTF-8.
    EXPECT_TRUE(view.html.contains(QStringLiteral("<p>日本</p>"))) << view.html.toStdString();
}

TEST_F(ReaderTest, EveryReadStartsFromAnEmptyRecord)
{
    // These four are set by the callers of the reader, so a read must leave them alone; they are
    // checked again at the end.
    message.MessageFile = "/chosen/a.eml";
    message.awk_MessageFile = "/work/a.eml";
    message.OlkFlg = true;
    message.MsgReadCounter = 4;
    read(Multipart("Message-Id: <1@x>\nSubject: first\n",
                   {kPlain, kHtml, Attachment("application/ms-tnef", "winmail.dat")}));
    EXPECT_TRUE(message.TnefFlg);
    EXPECT_EQ(message.RawLines.line(0), "Message-Id: <1@x>");
    // List II and the opened file are not made by the reader, so the test fills them by hand to
    // see that the next read clears both.
    message.AttachmentsII.append({"a.pdf", 0, nullptr});
    message.ExecuteFile = write("opened.pdf", "x");

    read("Subject: second\n\n");
    // One clear for each read, so the view is emptied even if the new message has nothing to show.
    EXPECT_EQ(view.clears, 2);
    EXPECT_TRUE(message.Header.MessageId.isEmpty());
    EXPECT_EQ(message.Header.MessageSubject, "second");
    EXPECT_TRUE(view.textLines.isEmpty());
    EXPECT_TRUE(message.TextBody.isEmpty());
    EXPECT_FALSE(view.htmlShown);
    EXPECT_TRUE(message.HtmlBody.isEmpty());
    EXPECT_TRUE(view.attachmentsI.isEmpty());
    EXPECT_TRUE(message.AttachmentsII.isEmpty());
    EXPECT_FALSE(message.TnefFlg);
    // The copy made for the program that opened an attachment belongs to the old message and must
    // be gone with it.
    EXPECT_FALSE(QFile::exists(message.ExecuteFile));
    // The subject line and the blank line after it; nothing of the first message is left.
    EXPECT_EQ(message.RawLines.count(), 2);
    // What the callers set and the counters carry over.
    EXPECT_EQ(message.MessageFile, "/chosen/a.eml");
    EXPECT_EQ(message.awk_MessageFile, "/work/a.eml");
    EXPECT_TRUE(message.OlkFlg);
    EXPECT_EQ(message.MsgReadCounter, 4);
}

// Input that is not a proper message yields what could be parsed.
// One header of many megabytes of encoded words: kept to its first
// megabytes, cut between words and ended with a note; the fields after it,
// the body and the attachments are read as usual.
TEST_F(ReaderTest, AHeaderPastTheLimitIsCutWithANote)
{
    const QByteArray text = QStringLiteral("あいうえお漢字テキスト").toUtf8().repeated(4000).left(96000);  // whole characters
    // The text is 32000 characters of three bytes each. 96000 divides by three, so its base64 form
    // has 128000 characters and no padding.
    const QByteArray word = "=?UTF-8?B?" + text.toBase64() + "?=";
    QList<QByteArray> words;
    for (int i = 0; i < 60; ++i) words << word;  // 7.7 MB of header, 5.8 MB decoded
    // A thousand bytes over the limit without a single blank, so there is no place between words
    // where the field could be cut.
    const QByteArray longWord = "Subject: " + QByteArray(kMaxHeaderFieldBytes + 1000, 'x');
    const struct {
        const char* what;
        QByteArray subjectField;
        QString kept;  // what the subject starts with
    } cases[] = {
        {"encoded words, folded", "Subject: " + words.join("\r\n "), QString::fromUtf8(text)},
        {"one word past the limit", longWord, QString(64, 'x')},
    };
    for (const auto& c : cases) {
        read(Multipart("Message-Id: <long@x>\nFrom: a@example.jp\n" + c.subjectField + "\nTo: Taro <taro@example.jp>\n",
                       {kPlain, Attachment("application/pdf", "a.pdf")}));
        const QString subject = message.Header.MessageSubject;
        EXPECT_TRUE(subject.startsWith(c.kept)) << c.what;
        // The note is set off by one blank, which is the extra byte allowed for in the next check.
        EXPECT_TRUE(subject.endsWith(' ' + HeaderCutNote())) << c.what;
        EXPECT_LE(subject.toUtf8().size(), kMaxHeaderFieldBytes + HeaderCutNote().toUtf8().size() + 1) << c.what;
        // Base64 shrinks by a quarter when decoded, so the kept part of the field comes to at most
        // three quarters of the limit. Two thirds leaves room for the last word, which is dropped
        // whole.
        EXPECT_GT(subject.toUtf8().size(), kMaxHeaderFieldBytes * 2 / 3) << c.what << ": the first megabytes are kept";
        // A word cut in the middle could leave part of a character, which would be decoded as a
        // replacement character.
        EXPECT_FALSE(subject.contains(QChar::ReplacementCharacter)) << c.what << ": cut between words";
        EXPECT_EQ(message.Header.MessageId, "<long@x>");
        // The To field comes after the long one, so it shows that reading went on at the right
        // place.
        EXPECT_EQ(message.Header.RecieveAddress, "taro@example.jp") << c.what;
        EXPECT_EQ(view.textLines, QStringList{"plain body"}) << c.what;
        ASSERT_EQ(message.AttachmentsI.size(), 1) << c.what;
        EXPECT_EQ(DecodedPartBytes(message.AttachmentsI[0].part), QByteArray("\x00\x01\x02\x03\x04\x05", 6)) << c.what;
        expectCompleted();
    }
}

// The header block read field by field: each field to the limit, cut at
// its last blank before it, the note after a cut field, and where the rest
// of the file starts.
TEST(CapHeaderFields, KeepsEachFieldToTheLimit)
{
    const QByteArray note = ' ' + HeaderCutNote().toUtf8();
    // restOffset points at the blank line that ends the header, or at the end of the file if there
    // is none. In the folded case the limit of 12 keeps "S: aa bb", the line break and " cc"; the
    // field's 16 bytes are passed over in full, T takes five more, and the rest begins at 21.
    // Without a blank inside the limit the cut falls on the limit itself: 8 leaves "S: xxxxx". The
    // limit counts the line break, so "A: 123" with its break just fits in 7.
    const struct {
        const char* what;
        QByteArray file;
        qsizetype limit;
        QByteArray block;
        qint64 rest;
        int cut;
    } cases[] = {
        {"fields within the limit", "A: 1\r\nB: 2\r\n\r\nbody", 100, "A: 1\r\nB: 2\r\n", 12, 0},
        {"folded field cut at its last blank", "S: aa bb\n cc dd\nT: x\n\nbody", 12, "S: aa bb\n cc" + note + "\r\nT: x\n", 21, 1},
        {"one word past the limit", "S: xxxxxxxxxxxx\nT: x\n\n", 8, "S: xxxxx" + note + "\r\nT: x\n", 21, 1},
        {"no blank line", "A: 1\nB: 2", 100, "A: 1\nB: 2\r\n", 9, 0},
        {"a field that fits exactly", "A: 123\n\n", 7, "A: 123\n", 7, 0},
    };
    for (const auto& c : cases) {
        // QBuffer works on the array it is given, so each case gets its own copy, declared first
        // so that it outlives the buffer.
        QByteArray bytes = c.file;
        QBuffer file(&bytes);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const TCappedHeaderBlock got = CapHeaderFields(file, c.limit);
        EXPECT_EQ(got.block, c.block) << c.what;
        EXPECT_EQ(got.restOffset, c.rest) << c.what;
        EXPECT_EQ(got.cutFields, c.cut) << c.what;
    }
}

TEST_F(ReaderTest, BadInputNeverStopsTheRead)
{
    QByteArray binary(256 * 1024, '\0');
    // A fixed formula gives the same mixed bytes on every run. The largest product is about 2.08
    // billion, which still fits in an int.
    for (int i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 7919) >> 3);
    const QByteArray full = Multipart("Message-Id: <t@x>\nSubject: cut\n",
                                      {kPlain, Attachment("application/pdf", "a.pdf"), kHtml});
    // Three megabytes in one field must come through uncut, which means that they lie within the
    // header limit tested above.
    QByteArray longHeader = "Subject: ";
    longHeader += QByteArray(3 << 20, 'x');
    // Each case names the subject that can still be found. Cutting at four characters into
    // AAECAwQF ends the file inside the attachment's base64 data, where the subject has long been
    // read; a cut inside the subject itself keeps the letters that are there.
    const struct {
        const char* what;
        QByteArray content;
        QString subject;
    } cases[] = {
        {"empty", "", ""},
        {"binary", binary, ""},
        {"no header at all", "just some words\nand more\n", ""},
        {"truncated in a part", full.left(full.indexOf("AAECAwQF") + 4), "cut"},
        {"truncated in the header", "Message-Id: <t@x>\nSubject: cu", "cu"},
        {"unterminated multipart", "Subject: u\nContent-Type: multipart/mixed; boundary=Q\n\n--Q\nContent-Type: text/plain\n\nx",
         "u"},
        {"multipart without boundary", "Subject: nb\nContent-Type: multipart/mixed\n\n--Q\n\nx\n", "nb"},
        {"bad base64", "Subject: b\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\n@@@!!\n", "b"},
        {"three megabytes of header", longHeader, QString(3 << 20, 'x')},
    };
    for (const auto& c : cases) {
        read(c.content);
        EXPECT_EQ(message.Header.MessageSubject, c.subject) << c.what;
        // However damaged the input, the read must reach its normal end, with the final status
        // text and DBUpdate on.
        expectCompleted();
    }

    // Deep nesting is walked without recursion; far deeper than any mailer
    // goes, GMime stops splitting, and the read still ends normally.
    for (const int depth : {1000, 20000}) {
        QByteArray deep = "Subject: deep\nContent-Type: multipart/mixed; boundary=b0\n\n";
        // Each round opens one more multipart inside the last, with boundaries b0, b1 and so on,
        // and none is ever closed. The parser therefore has all levels open when it meets the text
        // at the bottom.
        for (int i = 1; i < depth; ++i)
            deep += "--b" + QByteArray::number(i - 1) + "\nContent-Type: multipart/mixed; boundary=b"
                    + QByteArray::number(i) + "\n\n";
        deep += "--b" + QByteArray::number(depth - 1) + "\nContent-Type: text/plain\n\nhello\n";
        read(deep);
        // The text at the bottom can be expected only while GMime still splits every level. At
        // 20000 the test asks for the subject and a normal end alone.
        if (depth == 1000) {
            EXPECT_EQ(view.textLines, QStringList{"hello"});
        }
        EXPECT_EQ(message.Header.MessageSubject, "deep");
        expectCompleted();
    }

    // No file, a folder: every field empty, the read still ends normally.
    for (const QString& path : {dir.filePath("missing.eml"), dir.path()}) {
        // Goes to readFile() directly, as read() would create the file first.
        readFile(path);
        // The record still held the subject of the nested message, so this also shows that the old
        // header is cleared when nothing can be loaded.
        EXPECT_EQ(message.Header, THeaderRecord{}) << path.toStdString();
        EXPECT_FALSE(message.ParsedMessage);
        expectCompleted();
    }
}

} // namespace
