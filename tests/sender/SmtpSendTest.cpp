/*
 * Sends mail through helper SMTP servers on loopback addresses and checks what arrived, in which
 * charset, and what was logged and shown to the user. SmtpSend starts the servers and tries single
 * messages with TSmtpClient; SmtpRun builds on it and passes a whole job through
 * RunSmtpSendCommand with scripted answers and recorded waits. Both suites share the servers and
 * their stored mail, so a test that counts messages depends on a clear() beforehand. The log file
 * written by a run is the input for ReadResumePlan, which is how the resume tests carry on from a
 * failed run. The servers outlive the suites and are stopped by main.
 */
#include "QStringPrint.h"
#include "SmtpServerFixture.h"
#include "core/ScriptedDialogs.h"
#include "message/GMimeSupport.h"
#include "sender/SendRun.h"
#include "sender/SmtpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <numeric>

namespace {
// A machine address that is not loopback, for the plain-login rule.
QString OtherAddress()
{
    // IPv6 addresses are passed over. An empty result means the machine has only loopback; the
    // "remote587" server is then not set up and the checks that need it are skipped.
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) return a.toString();
    return {};
}

class SmtpSend : public ::testing::Test {
protected:
    // One set of servers for every test of this program.
    static void SetUpTestSuite()
    {
        // GoogleTest calls this for SmtpSend and again for SmtpRun, which inherits it. The second
        // call must stop here, or it would replace the running servers and try to take the same
        // ports twice.
        if (FServers) return;
        FServers = new TSmtpServers;
        QString error;
        ASSERT_TRUE(FServers->makeCa(&error)) << error.toStdString();
        ASSERT_TRUE(FServers->makeCert("good", "IP:127.0.0.2", &error)) << error.toStdString();
        ASSERT_TRUE(FServers->makeCert("other", "DNS:other.example", &error)) << error.toStdString();
        const QJsonObject login{{"user", "mailer"}, {"password", "s3cret pass"}};
        // Takes its first argument by value and returns it with the second one's keys added, so
        // the shared login object can be merged into several server entries. A key present in both
        // gets the value from the second.
        auto with = [](QJsonObject o, const QJsonObject& more) {
            for (auto it = more.begin(); it != more.end(); ++it) o[it.key()] = it.value();
            return o;
        };
        FServers->add("plain25", {{"host", "127.0.0.1"}, {"port", 25}, {"mode", "plain"}});
        FServers->add("plain587", with({{"host", "127.0.0.1"}, {"port", 587}, {"mode", "plain"}}, login));
        FServers->add("tls587", with({{"host", "127.0.0.2"}, {"port", 587}, {"mode", "starttls"}, {"certName", "good"}}, login));
        FServers->add("tls465", with({{"host", "127.0.0.2"}, {"port", 465}, {"mode", "implicit"}, {"certName", "good"}}, login));
        FServers->add("tls25", {{"host", "127.0.0.2"}, {"port", 25}, {"mode", "starttls"}, {"certName", "good"}});
        FServers->add("wrong465", {{"host", "127.0.0.3"}, {"port", 465}, {"mode", "implicit"}, {"certName", "other"}});
        FPlainPort = TSmtpServers::FreePort();
        // The 3 s delay is tied to TimeLimitsAreOnStandingStillNotOnTheSession, which sets a stall
        // limit of 1 s and a reply limit of 10 s around it. Change the three together.
        FServers->add("plain", {{"host", "127.0.0.1"}, {"port", FPlainPort}, {"mode", "plain"}, {"reply_delay", 3}});
        FOther = OtherAddress();
        if (!FOther.isEmpty())
            FServers->add("remote587", with({{"host", FOther}, {"port", 587}, {"mode", "plain"}}, login));
        ASSERT_TRUE(FServers->start(&error)) << error.toStdString();
    }
public:
    // Public because main calls it once all suites are over. The pointer is reset so that the
    // guard in SetUpTestSuite does not take deleted servers for running ones.
    static void StopServers()
    {
        delete FServers;
        FServers = nullptr;
    }

protected:

    // Needs the servers to exist, as it asks them for the CA file. Without login the user and
    // password keep their defaults and the client sends without AUTH. The limits are generous so
    // that only the tests that shorten them run into them.
    static TSmtpSettings Settings(const QString& host, int port, bool login = false)
    {
        TSmtpSettings s;
        s.host = host;
        s.port = QString::number(port);
        if (login) {
            s.user = "mailer";
            s.password = "s3cret pass";
        }
        // The test CA is unknown to the system, so without this every TLS connection here would
        // end with TSendCause::Certificate, as the noExtraCa case shows.
        s.extraCaFile = FServers->caFile();
        s.connectTimeoutSeconds = 5;
        s.stallSeconds = 20;
        s.replyTimeoutSeconds = 20;
        return s;
    }
    // Makes a new client for each call, so no connection or login carries over from one check to
    // the next.
    static TSendResult Send(const TSmtpSettings& s, const QString& to = "to@example.jp")
    {
        return TSmtpClient(s).send("me@example.jp", {to}, "Subject: t\r\n\r\nbody\r\n");
    }

    static TSmtpServers* FServers;
    static QString FOther;
    static int FPlainPort;  // plain and fast, with the misbehaving recipients of smtp_server.py
};
TSmtpServers* SmtpSend::FServers = nullptr;
QString SmtpSend::FOther;
int SmtpSend::FPlainPort = 0;

TEST_F(SmtpSend, PortDecidesTheTlsMode)
{
    // 25 wants STARTTLS: a server without it fails, one with it takes the message over TLS.
    EXPECT_EQ(Send(Settings("127.0.0.1", 25)).cause, TSendCause::NoStartTls);
    EXPECT_TRUE(FServers->received("plain25").isEmpty());
    ASSERT_TRUE(Send(Settings("127.0.0.2", 25)).ok);
    // last() and not a count: this test does not clear the servers, so earlier messages may still
    // be in their boxes.
    EXPECT_TRUE(FServers->received("tls25").last().envelope["tls"].toBool());
    // 587 goes plain when the server offers no STARTTLS, TLS when it does.
    ASSERT_TRUE(Send(Settings("127.0.0.1", 587)).ok);
    EXPECT_FALSE(FServers->received("plain587").last().envelope["tls"].toBool());
    const TSendResult tls = Send(Settings("127.0.0.2", 587, true));
    ASSERT_TRUE(tls.ok) << tls.text;
    EXPECT_TRUE(tls.serverReply.startsWith("250")) << tls.serverReply;
    EXPECT_TRUE(FServers->received("tls587").last().envelope["tls"].toBool());
    EXPECT_EQ(FServers->received("tls587").last().envelope["login"].toString(), "mailer");
    // 465 is TLS from the first byte.
    ASSERT_TRUE(Send(Settings("127.0.0.2", 465, true)).ok);
    EXPECT_TRUE(FServers->received("tls465").last().envelope["tls"].toBool());
}

TEST_F(SmtpSend, FailuresNameTheirCause)
{
    // Each case differs from a working setup in one point, so the cause it expects cannot come
    // from something else.
    struct Case {
        TSmtpSettings settings;
        QString to;
        TSendCause cause;
    };
    TSmtpSettings noExtraCa = Settings("127.0.0.2", 465, true);
    noExtraCa.extraCaFile.clear();
    TSmtpSettings wrongPassword = Settings("127.0.0.2", 587, true);
    wrongPassword.password = "wrong";
    TSmtpSettings badPort = Settings("127.0.0.2", 587);
    // The port is held as text, so a value that is no number reaches the client and has to be
    // refused there. It gets a cause of its own instead of a failed connection.
    badPort.port = "58x";
    const Case cases[] = {
        {Settings("127.0.0.3", 465), "to@example.jp", TSendCause::Certificate},  // a certificate for another host
        {noExtraCa, "to@example.jp", TSendCause::Certificate},                   // a CA the system does not know
        {wrongPassword, "to@example.jp", TSendCause::LoginRefused},
        {Settings("127.0.0.4", 2525), "to@example.jp", TSendCause::ConnectFailed},
        {Settings("127.0.0.2", 587), "nobody@example.jp", TSendCause::RecipientRefused},
        {badPort, "to@example.jp", TSendCause::BadPort},
    };
    for (const Case& c : cases) {
        const TSendResult r = Send(c.settings, c.to);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.cause, c.cause) << c.settings.host.toStdString() << ":" << c.settings.port.toStdString() << " " << r.text;
        // The text shown to the user must open with the fixed sentence for the cause; details may
        // follow it.
        EXPECT_TRUE(r.text.startsWith(CauseText(c.cause))) << r.text;
    }
    EXPECT_TRUE(Send(Settings("127.0.0.2", 587), "nobody@example.jp").serverReply.startsWith("550"));
}

TEST_F(SmtpSend, NoPasswordOverPlainTextToAnotherMachine)
{
    // Loopback may take AUTH without TLS.
    FServers->clear("plain587");
    ASSERT_TRUE(Send(Settings("127.0.0.1", 587, true)).ok);
    // The whole log is compared, not a part of it, so a second login attempt would fail the check
    // too.
    EXPECT_EQ(FServers->authLog("plain587").trimmed(), "LOGIN tls=False");
    // Another machine on a port without TLS: refused before connecting.
    const TSendResult r = Send(Settings("192.0.2.123", 2525, true));
    EXPECT_EQ(r.cause, TSendCause::PlainLogin);
    EXPECT_TRUE(r.text.contains("587")) << r.text;
    // GTEST_SKIP leaves the test at this point; the loopback and PlainLogin checks above have
    // already run.
    if (FOther.isEmpty()) GTEST_SKIP() << "no non-loopback address on this machine";
    // 587 to another machine without STARTTLS: the login is not attempted.
    const TSendResult remote = Send(Settings(FOther, 587, true));
    EXPECT_EQ(remote.cause, TSendCause::NoStartTls) << remote.text;
    EXPECT_TRUE(FServers->authLog("remote587").isEmpty());
    EXPECT_TRUE(FServers->received("remote587").isEmpty());
    // Without a login, plain is allowed there as the port table says.
    ASSERT_TRUE(Send(Settings(FOther, 587)).ok);
}

// --- the sending run against the STARTTLS server -------------------------

QString CharsetOf(const QByteArray& eml)
{
    // Finds the first charset in the raw message, quoted or not, and gives an empty string when
    // there is none. Latin-1 maps every byte to a character, so the bytes of the body cannot break
    // the conversion.
    const QRegularExpression re("charset=\"?([A-Za-z0-9_-]+)");
    return re.match(QString::fromLatin1(eml)).captured(1);
}

// The text body of a received message in its own charset.
QString BodyText(const QByteArray& eml)
{
    EnsureGMime();
    GMimeStream* s = g_mime_stream_mem_new_with_buffer(eml.constData(), eml.size());
    GMimeParser* p = g_mime_parser_new_with_stream(s);
    // The reference owns the parsed message, while the parser and the stream are released by hand
    // below. The part taken from the message is only borrowed: it must not be released and is
    // valid as long as m lives.
    TGObjectRef<GMimeMessage> m(g_mime_parser_construct_message(p, nullptr));
    g_object_unref(p);
    g_object_unref(s);
    if (!m) return {};
    GMimeObject* part = g_mime_message_get_mime_part(m.get());
    // A message with attachments is a multipart whose first child is taken as the text. Only one
    // level is opened, so a nested multipart would not be resolved.
    if (GMIME_IS_MULTIPART(part)) part = g_mime_multipart_get_part(GMIME_MULTIPART(part), 0);
    const QByteArray raw = DecodedPartBytes(part);
    // Converts from the charset the part declares. Bytes that are invalid in that charset make
    // g_convert return null, which becomes an empty string, so a body that contradicts its header
    // fails the comparison in the test.
    gchar* utf8 = g_convert(raw.constData(), raw.size(), "UTF-8", g_mime_object_get_content_type_parameter(part, "charset"),
                            nullptr, nullptr, nullptr);
    const QString text = QString::fromUtf8(utf8);
    g_free(utf8);
    return text;
}

// GoogleTest makes a new object for each test, so the job, the recorded lists and the log
// directory start fresh. Within one test they add up over several runs: indexes into log and the
// calls to dialogs.texts() count from the first run unless the test clears them.
class SmtpRun : public SmtpSend {
protected:
    void SetUp() override
    {
        // Only the server that Run() uses by default is cleared here. Tests that count messages on
        // "plain" clear it themselves.
        FServers->clear("tls587");
        job = TSendJob{};
        job.templateText = QStringLiteral("[$ToName]様\nお世話になります。\n[$FrmName]");
        job.subject = QStringLiteral("ご案内～");
        job.fromLine = QStringLiteral("\"幹事\" <me@example.jp>");
        job.fromName = QStringLiteral("幹事 花子");
        events.status = [this](const QString& s) { statuses << s; };
        // Waits are recorded and not slept. A run asks for 5,500 ms per row, so 300 rows would
        // otherwise take over 27 minutes.
        events.wait = [this](int ms) { waits << ms; };
        events.log = [this](const TLogLine& l) {
            // The list keeps row lines only, the copy's included, so that tests can index it by
            // message. The file gets every line, as ReadResumePlan needs the full record and the
            // end of a run is checked there.
            if (l.kind == TLogLine::Kind::Row) log << l;
            AppendSendLog(logFile(), l);
        };
    }
    // Works on the job as the test left it, so changing job between two calls is how a second run
    // or a resume is set up. The default is the STARTTLS server with a login.
    TRunOutcome Run(const TSmtpSettings& settings = Settings("127.0.0.2", 587, true))
    {
        TSmtpTransport transport(settings);
        return RunSmtpSendCommand(job, transport, dialogs, events);
    }
    QString logFile() const { return logDir.filePath("$MailSendLog.txt"); }
    // Includes unchecked rows: row numbers in the log and in a resume plan are places in the whole
    // list, so leaving some out would shift them.
    QStringList rowTexts() const
    {
        QStringList out;
        for (const TSendRow& r : job.rows) out << r.text;
        return out;
    }
    int waited() const { return std::accumulate(waits.begin(), waits.end(), 0); }
    TSendJob job;
    TScriptedDialogs dialogs;
    TSendEvents events;
    QStringList statuses;
    QList<int> waits;
    QList<TLogLine> log;
    QTemporaryDir logDir;
};

TEST_F(SmtpRun, RowsCarryTheirCharsetsAndTheCopyTheLastOne)
{
    // The letter after the address picks the charset: U for UTF-8, J for ISO-2022-JP. The middle
    // row has none and follows utf8Chosen, which is why the second run below looks at message 1.
    job.rows = {{"\"山田 太郎様\" <yamada@example.jp>>U", true}, {"suzuki@example.jp", true}, {"佐藤 <sato@example.jp>>J", true}};
    const TRunOutcome out = Run();
    ASSERT_EQ(out.end, TRunEnd::Done) << out.cause;
    const auto got = FServers->received("tls587");
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(CharsetOf(got[0].eml), "UTF-8");
    EXPECT_EQ(CharsetOf(got[1].eml), "ISO-2022-JP");
    EXPECT_EQ(CharsetOf(got[2].eml), "ISO-2022-JP");
    EXPECT_EQ(CharsetOf(got[3].eml), "ISO-2022-JP");
    EXPECT_EQ(got[3].envelope["to"].toArray().first().toString(), "me@example.jp");
    // the name already has 様: the template's is dropped
    EXPECT_EQ(BodyText(got[0].eml), QStringLiteral("山田 太郎様\r\nお世話になります。\r\n幹事 花子"));
    EXPECT_EQ(BodyText(got[1].eml), QStringLiteral("suzuki@example.jp様\r\nお世話になります。\r\n幹事 花子"));
    EXPECT_EQ(BodyText(got[2].eml), QStringLiteral("佐藤様\r\nお世話になります。\r\n幹事 花子"));
    EXPECT_EQ(statuses.first(), QStringLiteral("メール送信中(1/3) TO:山田 太郎様"));
    EXPECT_EQ(statuses.last(), QStringLiteral("メール送信完了"));
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("送信完了しました"));
    // The probe's 200 ms, then 5,000 ms before each row and 500 ms before
    // each send but the copy's.
    EXPECT_EQ(waited(), 200 + 3 * 5000 + 3 * 500);
    ASSERT_EQ(log.size(), 4);
    // Rows are numbered from 1; row 0 stands for the copy to the sender.
    EXPECT_EQ(log[3].row, 0);
    EXPECT_TRUE(log[3].ok);

    // With "utf 8" chosen the row without a symbol goes in UTF-8.
    FServers->clear("tls587");
    job.utf8Chosen = true;
    ASSERT_EQ(Run().end, TRunEnd::Done);
    EXPECT_EQ(CharsetOf(FServers->received("tls587")[1].eml), "UTF-8");
}

TEST_F(SmtpRun, CopyOnlyWhenTheSenderIsNotACheckedRecipient)
{
    // The second row is the sender's address in other letter case and with another name. It still
    // counts as the sender, so two messages go out and no copy.
    job.rows = {{"a@example.jp", true}, {"幹事 <ME@example.jp>", true}};
    ASSERT_EQ(Run().end, TRunEnd::Done);
    EXPECT_EQ(FServers->received("tls587").size(), 2);
    FServers->clear("tls587");
    job.rows[1].checked = false;
    ASSERT_EQ(Run().end, TRunEnd::Done);
    auto got = FServers->received("tls587");
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1].envelope["to"].toArray().first().toString(), "me@example.jp");
    // A row that merely holds the sender's address inside its own is another
    // recipient: the sender still gets the copy.
    FServers->clear("tls587");
    job.fromLine = "sales@example.jp";
    job.rows = {{"presales@example.jp", true}, {"sales@example.jp.example", true}};
    ASSERT_EQ(Run().end, TRunEnd::Done);
    got = FServers->received("tls587");
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[2].envelope["to"].toArray().first().toString(), "sales@example.jp");
}

// Rows without an address are found before anything is sent: going on
// without them sends the rest, declining sends nothing.
TEST_F(SmtpRun, EmptyAddressIsFoundBeforeTheFirstMessage)
{
    job.rows = {{"a@example.jp", true}, {"名前だけ ,", true}, {"b@example.jp", true}};
    // Answers are used in order: the first is for the opening SMTP question, the second for the
    // list of problems.
    dialogs.answers = {Dialogs::Answer::Yes, Dialogs::Answer::No};
    EXPECT_EQ(Run().end, TRunEnd::Cancelled);
    EXPECT_TRUE(FServers->received("tls587").isEmpty());
    EXPECT_TRUE(dialogs.texts().last().contains(QStringLiteral("2 行目: 宛先アドレスがありません"))) << dialogs.texts().last();
    dialogs.answers = {Dialogs::Answer::Yes, Dialogs::Answer::Yes};
    ASSERT_EQ(Run().end, TRunEnd::Done);
    EXPECT_EQ(FServers->received("tls587").size(), 3);  // a, b and the copy
    // The cancelled run logged no rows, so the indexes belong to the second run: log[0] is a,
    // log[1] the row that was left out.
    EXPECT_EQ(log[1].row, 2);
    EXPECT_EQ(log[1].result, kLogLeftOut);
}

TEST_F(SmtpRun, DeletedAttachmentFailsThatRecipientWithItsCause)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("案内.pdf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("pdf");
    f.close();
    job.attachments = {{"案内.pdf", path}};
    job.rows = {{"a@example.jp", true}, {"b@example.jp", true}};
    // Replaces the handler from SetUp, so it has to record the statuses itself. The status for 2/2
    // comes after the first message and before the second one's attachment is read, which makes it
    // the moment to delete the file.
    events.status = [&](const QString& s) {
        statuses << s;
        if (s.startsWith(QStringLiteral("メール送信中(2/2)"))) QFile::remove(path);  // gone before the second send
    };
    const TRunOutcome out = Run();
    EXPECT_EQ(out.end, TRunEnd::FailedRecipient);
    EXPECT_EQ(out.failedRow, 2);
    // Only a's message arrived: a failed row ends the run, and the copy is not sent either.
    EXPECT_EQ(FServers->received("tls587").size(), 1);
    EXPECT_EQ(statuses.last(), QStringLiteral("メール送信異常(1)"));
    EXPECT_TRUE(dialogs.texts().last().startsWith(QStringLiteral("送信できませんでした（1）\r\n2 行目 b@example.jp\r\n添付ファイルが読めません")))
        << dialogs.texts().last();
    EXPECT_FALSE(log.last().ok);
}

TEST_F(SmtpRun, FailedCopyReportsTwo)
{
    job.rows = {{"a@example.jp", true}};
    job.fromLine = "nobody@example.jp";  // the server refuses this recipient
    const TRunOutcome out = Run();
    EXPECT_EQ(out.end, TRunEnd::FailedCopy);
    EXPECT_EQ(statuses.last(), QStringLiteral("メール送信異常（2）"));
    EXPECT_TRUE(dialogs.texts().last().startsWith(QStringLiteral("送信できませんでした（2）\r\n送信者への控え nobody@example.jp\r\n宛先が拒否されました")))
        << dialogs.texts().last();
    // All rows went: a resume sends the copy alone.
    const TResumePlan plan = ReadResumePlan(logFile(), rowTexts());
    // The list has one row, so 2 is one past its end. That is how a plan says that only the copy
    // is left, and the caption then names the copy instead of a row.
    EXPECT_EQ(plan.startRow, 2);
    EXPECT_EQ(ResumeCaption(plan), QStringLiteral("控えの送信を再開"));
}

TEST_F(SmtpRun, QuestionsAndEarlyEnds)
{
    job.rows = {{"a@example.jp", true}};
    dialogs.answers = {Dialogs::Answer::No};
    EXPECT_EQ(Run().end, TRunEnd::Cancelled);
    job.subject.clear();
    dialogs.answers = {Dialogs::Answer::Yes, Dialogs::Answer::No};
    EXPECT_EQ(Run().end, TRunEnd::Cancelled);
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("Subject が空白です\r\nこのまま送信しますか?"));
    job.fromLine.clear();
    dialogs.shown.clear();
    EXPECT_EQ(Run().end, TRunEnd::Ended);
    // The subject is still blank here, so a single box shows that a missing sender ends the run
    // before the question about the subject is reached.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("[SMTP送信ボタン］がおされました\r\nこのまま処理を続けますか?")});
    EXPECT_TRUE(FServers->received("tls587").isEmpty());
}

// --- nothing sent twice ----------------------------------------------------

// A 4 MB message, as a large attachment makes it.
QByteArray BigMessage(int megabytes)
{
    // Each line is 78 bytes with its CRLF, and lines are added until the size is reached. For 4 MB
    // the goal is 4,194,304 bytes: the 16-byte header and 53,773 lines make 4,194,310. The
    // overshoot stays under 78 bytes, within the 100 reserved. The size is computed in int, so
    // megabytes must stay below 2048.
    QByteArray line(76, 'A');
    line += "\r\n";
    QByteArray out = "Subject: big\r\n\r\n";
    out.reserve(megabytes * 1024 * 1024 + 100);
    while (out.size() < megabytes * 1024 * 1024) out += line;
    return out;
}

TEST_F(SmtpSend, TimeLimitsAreOnStandingStillNotOnTheSession)
{
    FServers->clear("plain");
    TSmtpSettings s = Settings("127.0.0.1", FPlainPort);
    s.stallSeconds = 1;
    s.replyTimeoutSeconds = 10;
    QElapsedTimer clock;
    // The server takes 3 s to accept: longer than the stall limit, shorter than the reply limit.
    clock.start();
    TSendResult r = Send(s, "slowreply@example.jp");
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_GE(clock.elapsed(), 3000);
    // A server that reads a large message slowly, but reads: it takes as long as it needs.
    clock.restart();
    r = TSmtpClient(s).send("me@example.jp", {"slowread@example.jp"}, BigMessage(4));
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_GT(clock.elapsed(), 2000) << "longer than twice the stall limit";
    EXPECT_EQ(FServers->received("plain").size(), 2);

    // The data stops moving: a failure, and the message was never whole at the server.
    s.stallSeconds = 2;
    clock.restart();
    // The message has to be larger than what the socket buffers on both sides can hold. If it
    // fitted, the client would have handed over everything and be waiting for the reply, and the
    // result would be OutcomeUnknown instead of TimedOut.
    r = TSmtpClient(s).send("me@example.jp", {"stall@example.jp"}, BigMessage(16));
    EXPECT_EQ(r.cause, TSendCause::TimedOut) << r.text;
    EXPECT_LT(clock.elapsed(), 20000);
    // All of it went and no final reply came: it may have been delivered.
    s.replyTimeoutSeconds = 2;
    r = Send(s, "noreply@example.jp");
    EXPECT_EQ(r.cause, TSendCause::OutcomeUnknown) << r.text;
    EXPECT_TRUE(r.outcomeUnknown());
    EXPECT_EQ(RefusalOf(r), TRefusal::Unknown);
    // slowreply, slowread and noreply; the stalled message does not count because its end did not
    // arrive.
    EXPECT_EQ(FServers->received("plain").size(), 3) << "the server has it";
}

TEST_F(SmtpRun, AMessageOfUnknownOutcomeIsLoggedAndNeverSentAgain)
{
    TSmtpSettings s = Settings("127.0.0.1", FPlainPort);
    s.replyTimeoutSeconds = 2;
    FServers->clear("plain");
    job.rows = {{"a@example.jp", true}, {"noreply-b@example.jp", true}, {"c@example.jp", true}};
    const TRunOutcome out = Run(s);
    EXPECT_EQ(out.end, TRunEnd::FailedRecipient);
    EXPECT_TRUE(out.outcomeUnknown);
    // The run resumes after the failed row 2, not at it: the message may have been delivered, and
    // sending it again could make a duplicate.
    EXPECT_EQ(out.resumeRow, 3);
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[1].result, kLogUnknown);
    const QString box = dialogs.texts().last();
    EXPECT_TRUE(box.contains(QStringLiteral("2 行目 noreply-b@example.jp"))) << box;
    EXPECT_TRUE(box.contains(QStringLiteral("届いたか確かめてください"))) << box;
    EXPECT_TRUE(box.contains(QStringLiteral("3 行目から再開"))) << box;

    const TResumePlan plan = ReadResumePlan(logFile(), rowTexts());
    EXPECT_EQ(plan.startRow, 3);
    EXPECT_EQ(plan.unknownRows, QList<int>{2});
    // A resume is the same job with the plan copied into it. With startAt 3, rows 1 and 2 are
    // passed over, so the second run adds only c and the copy to the server's box.
    job.startAt = plan.startRow;
    job.doneRows = plan.doneRows;
    job.sentBefore = plan.sent;
    ASSERT_EQ(Run(s).end, TRunEnd::Done);
    QStringList to;
    for (const auto& m : FServers->received("plain")) to << m.envelope["to"].toArray().first().toString();
    EXPECT_EQ(to, (QStringList{"a@example.jp", "noreply-b@example.jp", "c@example.jp", "me@example.jp"}));
}

TEST_F(SmtpRun, RefusalsNameTheRowTheAddressTheCountAndTheirKind)
{
    struct TCase {
        const char* row2;
        TRefusal refusal;
        QString kind;
    };
    const TCase cases[] = {{"greylist-once@example.jp", TRefusal::Temporary, QStringLiteral("一時的な拒否 (451)")},
                           {"nobody@example.jp", TRefusal::Permanent, QStringLiteral("恒久的な拒否 (550)")}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.row2);
        // The unchecked empty row at place 2 is neither sent nor reported as a problem, yet it
        // counts: the refused address is the second one sent but row 3 in the result, the box and
        // the log.
        job.rows = {{"a@example.jp", true}, {"", false}, {c.row2, true}, {"b@example.jp", true}};
        const TRunOutcome out = Run(Settings("127.0.0.1", FPlainPort));
        EXPECT_EQ(out.end, TRunEnd::FailedRecipient);
        EXPECT_EQ(out.failedRow, 3);
        EXPECT_EQ(out.refusal, c.refusal);
        // After a clear refusal the message was not delivered, so the resume starts at the failed
        // row itself, for a permanent refusal as well as a temporary one.
        EXPECT_EQ(out.resumeRow, 3);
        const QString box = dialogs.texts().last();
        EXPECT_TRUE(box.startsWith(QStringLiteral("送信できませんでした（1）\r\n3 行目 ") + c.row2)) << box;
        EXPECT_TRUE(box.contains(c.kind)) << box;
        EXPECT_TRUE(box.contains(QStringLiteral("送信済み 1 通"))) << box;
        EXPECT_TRUE(box.contains(QStringLiteral("3 行目から再開"))) << box;
    }
}

// Done when: 300 rows, the server refuses row 150 for now (451), a resume
// from the log: every row and the copy exactly once, 300 + 1 messages.
TEST_F(SmtpRun, ThreeHundredRowsARefusalAtRow150AndAResumeDeliverEachOnce)
{
    FServers->clear("plain");
    for (int i = 1; i <= 300; ++i)
        job.rows.append({i == 150 ? QStringLiteral("greylist-r150@example.jp") : QStringLiteral("r%1@example.jp").arg(i), true});
    TRunOutcome out = Run(Settings("127.0.0.1", FPlainPort));
    ASSERT_EQ(out.end, TRunEnd::FailedRecipient) << out.cause;
    EXPECT_EQ(out.failedRow, 150);
    EXPECT_EQ(out.refusal, TRefusal::Temporary);
    EXPECT_EQ(out.sent, 149);

    const TResumePlan plan = ReadResumePlan(logFile(), rowTexts());
    ASSERT_TRUE(plan.available());
    EXPECT_EQ(ResumeCaption(plan), QStringLiteral("150 行目から再開"));
    EXPECT_EQ(plan.sent, 149);
    job.startAt = plan.startRow;
    job.doneRows = plan.doneRows;
    job.sentBefore = plan.sent;
    job.copyDone = plan.copyDone;
    out = Run(Settings("127.0.0.1", FPlainPort));
    ASSERT_EQ(out.end, TRunEnd::Done) << out.cause;
    // Rows 150 to 300 are 151 rows: sent covers this run's rows, without the 149 before it and
    // without the copy. The total at the server is 149 + 151 + 1 = 301.
    EXPECT_EQ(out.sent, 151);

    const auto got = FServers->received("plain");
    EXPECT_EQ(got.size(), 301);
    QMap<QString, int> count;
    for (const auto& m : got) ++count[m.envelope["to"].toArray().first().toString()];
    EXPECT_EQ(count.size(), 301);
    for (auto it = count.cbegin(); it != count.cend(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    EXPECT_EQ(count.value("me@example.jp"), 1);
    EXPECT_FALSE(ReadResumePlan(logFile(), rowTexts()).available()) << "the run finished";
}

TEST_F(SmtpRun, AStopEndsTheRunAfterTheMessageInFlight)
{
    FServers->clear("plain");
    job.rows = {{"a@example.jp", true}, {"b@example.jp", true}, {"c@example.jp", true}};
    // The list gets its first entry when a's message is finished, so the run finds the stop
    // request before it sends b.
    events.stopping = [this] { return !log.isEmpty(); };  // asked while the first message was going
    const TRunOutcome out = Run(Settings("127.0.0.1", FPlainPort));
    EXPECT_EQ(out.end, TRunEnd::Stopped);
    EXPECT_EQ(out.sent, 1);
    EXPECT_EQ(FServers->received("plain").size(), 1) << "nothing after the stop, no copy";
    EXPECT_EQ(statuses.last(), QStringLiteral("メール送信を中止しました（送信済み 1 通）"));
    QFile f(logFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Read from the file because the log list holds row lines only.
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("\tend\t\t中止\t"))) << "the end is logged";
    EXPECT_EQ(ReadResumePlan(logFile(), rowTexts()).startRow, 2);
}

// Every problem is named before the first message: ① in an ISO-2022-JP row
// may go in UTF-8; half-width katakana are sent full-width; a bad address
// and a second copy to one address are left out when the user says so.
TEST_F(SmtpRun, PreflightNamesEveryProblemBeforeTheFirstMessage)
{
    FServers->clear("plain");
    job.templateText = QStringLiteral("[$ToName]様");
    job.rows = {{"a@example.jp", true},
                {QStringLiteral("\"①商事\" <maru@example.jp>"), true},
                {QStringLiteral("\"ｶﾞｰﾃﾞﾝ\" <kana@example.jp>"), true},
                {QStringLiteral("ｙａｍａｄａ＠example.jp"), true},
                {"A@EXAMPLE.JP", true}};
    dialogs.answers = {Dialogs::Answer::Yes, Dialogs::Answer::No};  // the SMTP question, then UTF-8: no
    dialogs.answers << Dialogs::Answer::No;                          // and not without the rows
    EXPECT_EQ(Run(Settings("127.0.0.1", FPlainPort)).end, TRunEnd::Cancelled);
    EXPECT_TRUE(FServers->received("plain").isEmpty()) << "nothing before the answers";
    // Box 0 is the opening SMTP question; box 1 lists the problems and ends with the UTF-8
    // question.
    const QString first = dialogs.texts()[1];
    EXPECT_TRUE(first.contains(QStringLiteral("2 行目 <maru@example.jp>: 本文に ISO-2022-JP で送れない文字があります: 「①」(U+2460, 機種依存文字)")))
        << first;
    EXPECT_TRUE(first.contains(QStringLiteral("4 行目 <ｙａｍａｄａ＠example.jp>: アドレスの形式が正しくありません"))) << first;
    EXPECT_TRUE(first.contains(QStringLiteral("5 行目 <A@EXAMPLE.JP>: 1 行目と同じアドレスです"))) << first;
    EXPECT_FALSE(first.contains(QStringLiteral("3 行目"))) << "half-width kana are no problem";
    EXPECT_TRUE(first.endsWith(QStringLiteral("（2 行目）を UTF-8 で送りますか?"))) << first;

    dialogs.shown.clear();
    dialogs.answers = {Dialogs::Answer::Yes, Dialogs::Answer::Yes, Dialogs::Answer::Yes};
    ASSERT_EQ(Run(Settings("127.0.0.1", FPlainPort)).end, TRunEnd::Done);
    const auto got = FServers->received("plain");
    // Row 4 is left out for its full-width address and row 5 because it equals row 1 when letter
    // case is ignored. Choosing UTF-8 changes row 2 alone; row 3 stays in ISO-2022-JP.
    ASSERT_EQ(got.size(), 4);  // a, maru in UTF-8, kana and the copy
    EXPECT_EQ(CharsetOf(got[1].eml), "UTF-8");
    EXPECT_EQ(BodyText(got[1].eml), QStringLiteral("①商事様"));
    EXPECT_EQ(CharsetOf(got[2].eml), "ISO-2022-JP");
    // The six half-width characters become four full-width ones, as each voicing mark joins the
    // letter before it.
    EXPECT_EQ(BodyText(got[2].eml), QStringLiteral("ガーデン様"));
    for (const auto& m : got) EXPECT_FALSE(BodyText(m.eml).contains(u'?'));
    // The cancelled run logged no rows, so entries 3 and 4 are rows 4 and 5 of the second run.
    EXPECT_EQ(log[3].result, kLogLeftOut);
    EXPECT_EQ(log[4].result, kLogLeftOut);
}
} // namespace

int main(int argc, char** argv)
{
    // Qt's sockets and event handling need an application object, so it is made before any test
    // runs and is still alive when the servers are stopped.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // Done here and not in a suite's teardown, since SmtpRun goes on using the servers that
    // SmtpSend started. The result is kept first so that it can be returned afterwards.
    SmtpSend::StopServers();
    return rc;
}
