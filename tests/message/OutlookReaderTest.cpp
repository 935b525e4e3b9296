// ReadOutlookItem on items built for one behaviour each (through the .msg
// backend of the automation interface), saving attachments and attached
// items, and quillbox-cli read/import/export of .msg files.
#include "MsgFixture.h"

#include "core/ParameterList.h"
#include "core/ScriptedDialogs.h"
#include "message/MessageText.h"
#include "message/TnefViewer.h"
#include "message/outlook/MsgOutlook.h"
#include "message/outlook/OutlookReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using TObj = TMsgFixture::TObject;

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An automation where no Outlook can be reached at all.
class TNoAutomation : public IOutlookAutomation {
public:
    // Both ways to an application throw, so neither can make up for the other.
    std::unique_ptr<IOutlookApplication> AttachRunning() override { throw TOutlookError("none"); }
    std::unique_ptr<IOutlookApplication> Create() override { throw TOutlookError("none"); }
};

// GoogleTest builds a new object for each test, so nothing carries over between tests. A test
// fills fx and params, calls read(), then checks what the view, the dialogs and the message
// recorded.
class OutlookReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        mailDat = tmp.path() + "/mail_dat";
        // The fixture opens its output file directly, so the directory has to exist before the
        // first write.
        QDir().mkpath(mailDat);
        // Items of another class are refused as not being mail, so each test starts with a mail
        // class and adds only what it is about.
        TMsgFixture::Unicode(fx.message, 0x001A, "IPM.Note");
    }
    // Writes the fixture into mail_dat and reads it as the window does.
    void read(IOutlookAutomation* automation = nullptr)
    {
        // The name is fixed, so a second read() in one test replaces the first item.
        const QString path = mailDat + "/item.msg";
        // A failed ASSERT leaves only this helper, not the calling test; `completed` then keeps
        // its earlier value.
        ASSERT_TRUE(fx.write(path));
        message.awk_MessageFile = path;
        // The reader lives for this call only. The session and message it works on belong to the
        // fixture, so a test can still reach the listed attachments afterwards.
        TOutlookReader reader(message, params, view, dialogs, automation ? *automation : outlook, session);
        reader.setInterfaceWait(nullptr);
        reader.ReadOutlookItem(path);
        completed = reader.completed();
    }
    // The texts of one kind of dialog, in the order they were shown; dialogs.shown keeps growing
    // until a test clears it.
    QStringList shown(const QString& kind) const
    {
        QStringList out;
        for (const auto& s : dialogs.shown)
            if (s.kind == kind) out << s.text;
        return out;
    }

    QTemporaryDir tmp;
    QString mailDat;
    TMsgFixture fx;
    TMsgOutlook outlook{1252};
    // Members are destroyed in reverse order, so the session goes before the automation and the
    // temporary directory.
    TOutlookSession session;
    TCurrentMessage message;
    TParameterList params;
    TRecordingMessageView view;
    TScriptedDialogs dialogs;
    bool completed = false;
};
} // namespace

// Nearly every header field has its own source property here, and where two could serve, their
// values differ, so a mix-up shows in the result.
TEST_F(OutlookReaderTest, HeaderFieldsOfAJapaneseExchangeItem)
{
    TObj& m = fx.message;
    // An 8-bit subject is bare bytes. The item's own code page, 932, has to win over the 1252
    // given to the backend, or the subject comes out garbled.
    TMsgFixture::Int32(m, 0x3FFD, 932);
    TMsgFixture::String8(m, 0x0037, "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x8c\x8f\x96\xbc");  // 日本語の件名 in Shift_JIS
    TMsgFixture::Unicode(m, 0x007D, "Received: from a\r\nMessage-ID: <1@example.jp>\r\n");
    TMsgFixture::Unicode(m, 0x1035, "<1@example.jp>");
    TMsgFixture::Unicode(m, 0x0C1A, QStringLiteral("山田 <yamada@example.jp>"));
    // With address type "EX" the sender address is a directory path, so the usable SMTP address
    // has to come from 0x5D01.
    TMsgFixture::Unicode(m, 0x0C1E, "EX");
    TMsgFixture::Unicode(m, 0x0C1F, "/O=FIRST ORGANIZATION/OU=EXCHANGE ADMINISTRATIVE GROUP/CN=RECIPIENTS/CN=YAMADA");
    TMsgFixture::Unicode(m, 0x5D01, "yamada@example.jp");
    TMsgFixture::Unicode(m, 0x0040, "\"Suzuki\"");
    TMsgFixture::Unicode(m, 0x0076, "suzuki@example.jp");
    const QDateTime delivered(QDate(2024, 4, 1), QTime(9, 30, 15), Qt::UTC);
    TMsgFixture::Time(m, 0x0E06, delivered);
    // Three days earlier than the delivery time, so the date check below fails if this property is
    // taken instead.
    TMsgFixture::Time(m, 0x3007, delivered.addDays(-3));
    TMsgFixture::Unicode(m, 0x1000, "line one\r\nline two\r\n");
    read();

    ASSERT_TRUE(completed) << (dialogs.shown.isEmpty() ? "" : dialogs.shown.first().text.toStdString());
    const THeaderRecord& h = view.header;
    EXPECT_EQ(h.MessageSubject, QStringLiteral("日本語の件名"));
    EXPECT_EQ(h.MessageId, "<1@example.jp>");
    // The expected date is worked out in the machine's own zone, so the test holds wherever it
    // runs.
    const QDateTime local = delivered.toLocalTime();
    EXPECT_EQ(h.MessageDate, FormatMessageDate(local.date().year(), local.date().month(), local.date().day(),
                                               local.time().hour(), local.time().minute(), local.time().second()));
    EXPECT_EQ(h.SenderName, "yamada@example.jp");    // the text between the brackets
    EXPECT_EQ(h.SenderAddress, "yamada@example.jp");  // the SMTP address, not the directory one
    EXPECT_EQ(h.RecieveName, "Suzuki");
    EXPECT_EQ(h.RecieveAddress, "suzuki@example.jp");
    // The headers end in a line break, yet no empty last line is expected.
    EXPECT_EQ(message.RawLines.lines(), (QStringList{"Received: from a", "Message-ID: <1@example.jp>"}));
    // No attachments, no HTML: the plain body with the HTML tab.
    EXPECT_EQ(message.MDatType, MDatText);
    EXPECT_EQ(view.textLines, (QStringList{"line one", "line two"}));
    EXPECT_TRUE(view.tabVisible[PageHtml]);
    EXPECT_FALSE(view.htmlShown);
    EXPECT_TRUE(view.isEnabled("DBUpdate"));
    EXPECT_TRUE(message.OlkFlg);
    EXPECT_EQ(view.statusText, QStringLiteral("メッセージを表示しました"));
    EXPECT_TRUE(QFileInfo::exists(mailDat + "/tmp_item.msg"));
    // One pass only; the OpenPGP test below expects 2.
    EXPECT_EQ(message.MsgReadCounter, 1);
}

// The Exchange recipient whose account parameter names the user and Outlook.
TEST_F(OutlookReaderTest, ExchangeRecipientFromTheAccountParameter)
{
    // The recipient's name has a space and the account's has none: "Yamada Taro" has to match
    // "YamadaTaro(Outlook)". The Sales account comes first and must be passed over.
    TMsgFixture::Unicode(fx.message, 0x0040, "Yamada Taro");
    TMsgFixture::Unicode(fx.message, 0x0076, "/O=FIRST ORGANIZATION/OU=EXCHANGE ADMINISTRATIVE GROUP/CN=RECIPIENTS/CN=TARO");
    // Only the submit time is set, no delivery time.
    TMsgFixture::Time(fx.message, 0x0039, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    params.setValue("MailAccount1", "Sales <sales@example.jp>");
    params.setValue("MailAccount2", "YamadaTaro(Outlook) <taro@example.jp>");
    read();
    ASSERT_TRUE(completed);
    EXPECT_EQ(view.header.RecieveAddress, "taro@example.jp");
    EXPECT_EQ(view.header.RecieveName, "YamadaTaro(Outlook)");
    EXPECT_FALSE(view.header.MessageDate.isEmpty());  // the submit time stands in for delivery
}

// An item never sent over the internet has no transport headers, message id
// or delivery time; it is shown all the same.
TEST_F(OutlookReaderTest, ItemWithoutTransportFieldsIsShown)
{
    // Apart from the class set in SetUp() this is the only property, so every other field is
    // looked up in vain; none of those misses may raise a dialog.
    TMsgFixture::Unicode(fx.message, 0x0037, "draft");
    read();
    ASSERT_TRUE(completed);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(view.header.MessageSubject, "draft");
    EXPECT_TRUE(view.header.MessageId.isEmpty());
    EXPECT_TRUE(view.header.MessageDate.isEmpty());
    EXPECT_TRUE(message.RawLines.isEmpty());
}

TEST_F(OutlookReaderTest, HtmlBodyInTheInternetCodePage)
{
    // The HTML is stored as bytes and names no charset itself, so this property, 65001 for UTF-8,
    // is what tells how to decode it. A plain body is present too, and the HTML must be preferred.
    TMsgFixture::Int32(fx.message, 0x3FDE, 65001);
    TMsgFixture::Unicode(fx.message, 0x1000, "plain");
    TMsgFixture::Binary(fx.message, 0x1013, QStringLiteral("<p>ほんぶん</p>").toUtf8());
    read();
    ASSERT_TRUE(completed);
    EXPECT_EQ(message.MDatType, MDatHtml);
    EXPECT_TRUE(view.htmlShown);
    EXPECT_EQ(view.html, QStringLiteral("<p>ほんぶん</p>"));
    EXPECT_DOUBLE_EQ(view.zoom, 0.7);
}

// Five attachments go in and four are listed, because the unnamed one is skipped. Listed numbers
// therefore shift: the script is fixture entry 3 but listed entry 2, and the attached item is
// entry 4 but listed as 3.
TEST_F(OutlookReaderTest, AttachmentsListedSavedAndKeptInMailDat)
{
    TMsgFixture::Unicode(fx.message, 0x1000, "A\r\n\nB\r\n\r\nC");
    params.setValue("RemoveLF", "1");
    TObj data, noData, evil, embedded;
    TMsgFixture::Unicode(data, 0x3001, QStringLiteral("報告書.pdf"));
    // The length is given because the data contains zero bytes; without it the array would end
    // after the 8 bytes of "%PDF-1.4". The 19 include the literal's closing zero.
    TMsgFixture::Binary(data, 0x3701, QByteArray("%PDF-1.4\x00\x01\x02 binary", 19));
    TMsgFixture::Unicode(noData, 0x3001, "empty.txt");
    TMsgFixture::Unicode(evil, 0x3001, "../../evil.sh");
    TMsgFixture::Binary(evil, 0x3701, "echo hi");
    // Method 5 marks an attached item. It has no name property of its own, so its caption is the
    // inner subject.
    TMsgFixture::Int32(embedded, 0x3705, 5);
    TObj inner;
    TMsgFixture::Unicode(inner, 0x001A, "IPM.Note");
    TMsgFixture::Unicode(inner, 0x0037, "inner subject");
    TMsgFixture::Unicode(inner, 0x1000, "inner body");
    // append() copies the object, so the inner item has to be complete by now.
    embedded.children.append(inner);
    TObj unnamed;  // no name at all: not listed
    TMsgFixture::Binary(unnamed, 0x3701, "x");
    fx.attachments = {data, noData, unnamed, evil, embedded};
    read();
    ASSERT_TRUE(completed);

    // Captions are shown as stored, path parts included; only the path used for saving is cut
    // down.
    EXPECT_EQ(view.captionsI(), (QStringList{QStringLiteral("報告書.pdf"), "empty.txt", "../../evil.sh", "inner subject"}));
    // One icon per listed entry, in list order; the attached item's caption has no extension and
    // gets ".dat".
    EXPECT_EQ(view.registeredIcons, (QStringList{".pdf", ".txt", ".sh", ".dat"}));
    EXPECT_TRUE(view.tabVisible[PageAttachmentsI]);
    EXPECT_EQ(view.activePage, int(PageAttachmentsI));
    EXPECT_EQ(view.textLines, (QStringList{"A", "B", "C"}));  // blank lines collapsed
    EXPECT_EQ(message.MDatType, MDatText);

    // Saved exactly; the entry without data fails with a reason.
    const QString out = tmp.path() + "/out.bin";
    // The reader is already gone; the session alone keeps the attachments reachable.
    session.ListedAttachment(0)->SaveAsFile(out);
    EXPECT_EQ(ReadAll(out), QByteArray("%PDF-1.4\x00\x01\x02 binary", 19));
    // Written as try and catch, since EXPECT_THROW would not give access to the text.
    try {
        session.ListedAttachment(1)->SaveAsFile(out);
        ADD_FAILURE() << "an attachment without data was saved";
    } catch (const TOutlookError& e) {
        EXPECT_FALSE(e.text().isEmpty());
    }
    // The window opens entries from mail_dat under their caption, kept inside it.
    const QString scratch = ScratchPath(mailDat, view.captionsI().at(2));
    session.ListedAttachment(2)->SaveAsFile(scratch);
    // Comparing the parent directory shows that the file lies directly in mail_dat, not merely
    // somewhere below it.
    EXPECT_EQ(QFileInfo(scratch).absolutePath(), QFileInfo(mailDat).absoluteFilePath());
    EXPECT_EQ(ReadAll(scratch), "echo hi");

    // An attached item becomes a .msg this reader opens again.
    const QString innerPath = mailDat + "/inner.msg";
    session.ListedAttachment(3)->SaveAsFile(innerPath);
    // Opened through the backend itself, so this checks the saved file without the reader or its
    // view.
    auto item = outlook.Create()->GetNameSpace("MAPI")->OpenSharedItem(innerPath);
    EXPECT_EQ(item->Subject(), "inner subject");
    EXPECT_EQ(item->Body(), "inner body");
}

// The transport headers alone mark the item as encrypted. It does have a body, so the empty view
// shows that the body was held back, not that there was none.
TEST_F(OutlookReaderTest, EncryptedItemLeavesTheTextViewEmpty)
{
    TMsgFixture::Unicode(fx.message, 0x007D, "Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"\r\n");
    TMsgFixture::Unicode(fx.message, 0x1000, "should not show");
    TObj att;
    TMsgFixture::Unicode(att, 0x3001, "version.txt");
    TMsgFixture::Binary(att, 0x3701, "Version: 1");
    fx.attachments = {att};
    read();
    ASSERT_TRUE(completed);
    EXPECT_TRUE(view.textLines.isEmpty());
    EXPECT_EQ(message.MDatType, MDatNone);
}

// An ".asc" attachment whose body says "OpenPGP message": the pass-phrase
// message and one more read, not a loop.
TEST_F(OutlookReaderTest, OpenPgpItemIsReadAgainOnce)
{
    // The phrase occurs on two lines, yet one dialog and one repeat are expected.
    TMsgFixture::Unicode(fx.message, 0x1000, "This is an OpenPGP message.\r\nsecond OpenPGP message line");
    TObj asc;
    TMsgFixture::Unicode(asc, 0x3001, "encrypted.asc");
    // The extension property is in upper case, the file name in lower case.
    TMsgFixture::Unicode(asc, 0x3703, ".ASC");
    TMsgFixture::Binary(asc, 0x3701, "-----BEGIN PGP MESSAGE-----");
    fx.attachments = {asc};
    read();
    EXPECT_TRUE(completed);
    EXPECT_EQ(message.MDatType, MDatPgp);
    // The first read and its single repeat.
    EXPECT_EQ(message.MsgReadCounter, 2);
    EXPECT_EQ(shown("information"), QStringList{QStringLiteral("Gpgキーのパスワードを入力してください\r\nその後[OK]をクリックし、このダイアログを閉じてください")});
    // The attachment is still in the file, but after the repeat it is not listed.
    EXPECT_TRUE(view.captionsI().isEmpty());
    EXPECT_EQ(view.textLines.size(), 2);
}

// Three failures share one fixture, so the dialogs are cleared between them; otherwise the counts
// of shown errors would add up.
TEST_F(OutlookReaderTest, FailuresShowTheirMessages)
{
    // Nothing to attach to or start.
    TNoAutomation none;
    read(&none);
    EXPECT_FALSE(completed);
    EXPECT_EQ(shown("error"), QStringList{OutlookUnstableText()});

    // A file that is not an item: the fixed text and the reason.
    dialogs.shown.clear();
    const QString path = mailDat + "/bad.msg";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Subject: plain text\r\n\r\nnot a compound file");
    // Closing flushes the text to disk before the reader opens the file.
    f.close();
    // The reader is built by hand because read() would write the fixture's valid item and open
    // that.
    TOutlookReader reader(message, params, view, dialogs, outlook, session);
    reader.setInterfaceWait(nullptr);
    reader.ReadOutlookItem(path);
    EXPECT_FALSE(reader.completed());
    // This has to be an ASSERT: first() on an empty list is not allowed.
    ASSERT_EQ(shown("error").size(), 1);
    EXPECT_TRUE(shown("error").first().startsWith(OutlookOpenFailedText()));
    EXPECT_TRUE(shown("error").first().contains(QStringLiteral("(.msg)ではありません")));
    EXPECT_FALSE(view.isEnabled("DBUpdate"));

    // A contact is not a mail item.
    dialogs.shown.clear();
    // Drops everything set so far, including the mail class from SetUp().
    fx.message = {};
    TMsgFixture::Unicode(fx.message, 0x001A, "IPM.Contact");
    read();
    EXPECT_FALSE(completed);
    ASSERT_EQ(shown("error").size(), 1);
    EXPECT_TRUE(shown("error").first().contains("IPM.Contact"));
}

TEST(OutlookNames, BracketRule)
{
    // Text between brackets wins, whether they are ASCII or full-width; without brackets,
    // enclosing quotes are removed, and anything else stays as it is.
    const struct {
        QString in, out;
    } cases[] = {
        {"Taro <taro@example.jp>", "taro@example.jp"},
        {QStringLiteral("太郎 ＜taro@example.jp＞"), "taro@example.jp"},
        {"\"Taro Yamada\"", "Taro Yamada"},
        {"a > b <c>", "a > b <c>"},  // the first ">" comes first: as it stands
        {"plain", "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(NameFromBrackets(c.in), c.out) << c.in.toStdString();
}

// Of the calls tried here only Create() succeeds. The application it returns can open items, as
// other tests do, but throws when asked for a new item or an account.
TEST(OutlookSending, EveryWritingOperationFails)
{
    TMsgOutlook outlook(1252);
    EXPECT_THROW(outlook.AttachRunning(), TOutlookError);
    auto app = outlook.Create();
    EXPECT_THROW(app->CreateItem(0), TOutlookError);
    EXPECT_THROW(app->Account("main"), TOutlookError);
}

namespace {
struct TCliRun {
    // Stays -1 on a timeout or a crash, which keeps those apart from the program's own exit code 1
    // for a refusal.
    int exitCode = -1;
    QByteArray out, err;
};

TCliRun Cli(const QString& workDir, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed zone makes the expected times independent of the machine: 13:25:28 UTC is shown as
    // 22:25:28.
    env.insert("TZ", "Asia/Tokyo");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILLBOX_BIN_DIR "/quillbox-cli"), QStringList{"--workdir", workDir} + args);
    TCliRun r;
    // After kill() a second wait lets the process really end before the QProcess object is
    // destroyed. ADD_FAILURE does not stop the test, so the caller still gets a result, with exit
    // code -1.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "quillbox-cli did not finish";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
} // namespace

// read, import and export of .msg items; mail_dat is left as found.
TEST(OutlookCli, ReadImportExport)
{
    QTemporaryDir work;
    const QString item = QStringLiteral(QUILLBOX_CORPUS_DIR "/msg/mvz_email-outlook-message-perl/plain_jpeg_attached.msg");
    const TCliRun r = Cli(work.path(), {"read", "--json", item});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(o["MessageId"].toString(), "<20070924132803.GB10141@matijs.net>");
    EXPECT_EQ(o["MessageSubject"].toString(), "test");
    EXPECT_EQ(o["MDatType"].toInt(), 1);
    EXPECT_EQ(o["Attachments"].toArray(), QJsonArray{"test.jpg"});
    EXPECT_EQ(o["MessageDate"].toString(), "2007/09/24 22:25:28");  // the delivery time in Tokyo
    // The work directory began empty, so a mail_dat here would be a leftover of the read.
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/mail_dat"));

    const TCliRun bad = Cli(work.path(), {"read", QStringLiteral(QUILLBOX_CORPUS_DIR "/msg/apache_poi/msgClassContact.msg")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(bad.err).contains("IPM.Contact"));

    const QString db = work.path() + "/cli.fdb";
    // The database has to be created before anything can be imported.
    ASSERT_EQ(Cli(work.path(), {"init", "--db", db}).exitCode, 0);
    const TCliRun imp = Cli(work.path(), {"import", "--db", db, item});
    ASSERT_EQ(imp.exitCode, 0) << imp.err.constData();
    EXPECT_TRUE(imp.out.startsWith("inserted\t")) << imp.out.constData();
    const QString out = work.path() + "/exported.msg";
    // The id and date printed by read serve as the key here, so both commands have to agree on the
    // date's format and zone.
    const TCliRun exp = Cli(work.path(), {"export", "--db", db, "--id", o["MessageId"].toString(), "--date",
                                          o["MessageDate"].toString(), "--out", out});
    ASSERT_EQ(exp.exitCode, 0) << exp.err.constData();
    // Whole files are compared, so the stored item must come back byte for byte, not just with the
    // same shown fields.
    EXPECT_EQ(ReadAll(out), ReadAll(item));
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/mail_dat"));
}

// Damaged items (sector chains, directory entries, the mini stream's cutoff)
// are refused with the open-failed text and the damage; an import stores
// the good items around them.
TEST(OutlookCli, DamagedItemsAreRefusedAndTheImportGoesOn)
{
    QTemporaryDir work;
    const QStringList damaged = [] {
        QStringList out;
        const QDir dir(QStringLiteral(QUILLBOX_FIXTURES_DIR "/msg-damaged"));
        for (const QString& name : dir.entryList({"*.msg"}, QDir::Files, QDir::Name)) out << dir.filePath(name);
        return out;
    }();
    // Pins the number of samples; with an empty or missing folder the loop below would check
    // nothing and pass.
    ASSERT_EQ(damaged.size(), 6);
    for (const QString& item : damaged) {
        const TCliRun r = Cli(work.path(), {"read", item});
        // A crash would give -1, so 1 means that the program itself refused the item.
        EXPECT_EQ(r.exitCode, 1) << "refused, not ended: " << item.toStdString();
        const QString err = QString::fromUtf8(r.err);
        EXPECT_TRUE(err.contains(QStringLiteral("再度実行してください(1)"))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("msgファイルが壊れています"))) << err.toStdString();
    }

    const QString good = QStringLiteral(QUILLBOX_CORPUS_DIR "/msg/mvz_email-outlook-message-perl/plain_jpeg_attached.msg");
    const QString good2 = QStringLiteral(QUILLBOX_CORPUS_DIR "/msg/mvz_email-outlook-message-perl/charset.msg");
    ASSERT_TRUE(QFileInfo(good2).isFile());
    const QString db = work.path() + "/cli.fdb";
    ASSERT_EQ(Cli(work.path(), {"init", "--db", db}).exitCode, 0);
    // The damaged items stand between the two good ones, so storing the last shows that the import
    // went on after each refusal.
    const TCliRun imp = Cli(work.path(), QStringList{"import", "--db", db, good} + damaged + QStringList{good2});
    // One refused file is enough for exit code 1, even though the good items are stored.
    EXPECT_EQ(imp.exitCode, 1) << "some files were refused";
    const QStringList lines = QString::fromUtf8(imp.out).split('\n', Qt::SkipEmptyParts);
    // The output has a line per file, led by its outcome: 2 inserted and 6 refused.
    EXPECT_EQ(lines.filter(QRegularExpression("^inserted\t")).size(), 2) << imp.out.constData();
    EXPECT_EQ(lines.filter(QRegularExpression("^refused\t")).size(), damaged.size()) << imp.out.constData();
    // Asks the database itself, so the result does not rest on what the import reported.
    const TCliRun list = Cli(work.path(), {"list", "--db", db});
    ASSERT_EQ(list.exitCode, 0) << list.err.constData();
    EXPECT_EQ(QString::fromUtf8(list.out).split('\n', Qt::SkipEmptyParts).size(), 2) << list.out.constData();
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/mail_dat"));
}
