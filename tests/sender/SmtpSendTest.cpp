#include "QStringPrint.h"
#include "SmtpServerFixture.h"
#include "core/ScriptedDialogs.h"
#include "message/GMimeSupport.h"
#include "sender/SendRun.h"
#include "sender/SmtpClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// A machine address that is not loopback, for the plain-login rule.
QString OtherAddress()
{
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) return a.toString();
    return {};
}

class SmtpSend : public ::testing::Test {
protected:
    // One set of servers for every test of this program.
    static void SetUpTestSuite()
    {
        if (FServers) return;
        FServers = new TSmtpServers;
        QString error;
        ASSERT_TRUE(FServers->makeCa(&error)) << error.toStdString();
        ASSERT_TRUE(FServers->makeCert("good", "IP:127.0.0.2", &error)) << error.toStdString();
        ASSERT_TRUE(FServers->makeCert("other", "DNS:other.example", &error)) << error.toStdString();
        const QJsonObject login{{"user", "mailer"}, {"password", "s3cret pass"}};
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
        FOther = OtherAddress();
        if (!FOther.isEmpty())
            FServers->add("remote587", with({{"host", FOther}, {"port", 587}, {"mode", "plain"}}, login));
        ASSERT_TRUE(FServers->start(&error)) << error.toStdString();
    }
public:
    static void StopServers()
    {
        delete FServers;
        FServers = nullptr;
    }

protected:

    static TSmtpSettings Settings(const QString& host, int port, bool login = false)
    {
        TSmtpSettings s;
        s.host = host;
        s.port = QString::number(port);
        if (login) {
            s.user = "mailer";
            s.password = "s3cret pass";
        }
        s.extraCaFile = FServers->caFile();
        s.timeoutSeconds = 20;
        return s;
    }
    static TSendResult Send(const TSmtpSettings& s, const QString& to = "to@example.jp")
    {
        return TSmtpClient(s).send("me@example.jp", {to}, "Subject: t\r\n\r\nbody\r\n");
    }

    static TSmtpServers* FServers;
    static QString FOther;
};
TSmtpServers* SmtpSend::FServers = nullptr;
QString SmtpSend::FOther;

TEST_F(SmtpSend, PortDecidesTheTlsMode)
{
    // 25 wants STARTTLS: a server without it fails, one with it takes the message over TLS.
    EXPECT_EQ(Send(Settings("127.0.0.1", 25)).cause, TSendCause::NoStartTls);
    EXPECT_TRUE(FServers->received("plain25").isEmpty());
    ASSERT_TRUE(Send(Settings("127.0.0.2", 25)).ok);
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
        EXPECT_TRUE(r.text.startsWith(CauseText(c.cause))) << r.text;
    }
    EXPECT_TRUE(Send(Settings("127.0.0.2", 587), "nobody@example.jp").serverReply.startsWith("550"));
}

TEST_F(SmtpSend, NoPasswordOverPlainTextToAnotherMachine)
{
    // Loopback may take AUTH without TLS.
    FServers->clear("plain587");
    ASSERT_TRUE(Send(Settings("127.0.0.1", 587, true)).ok);
    EXPECT_EQ(FServers->authLog("plain587").trimmed(), "LOGIN tls=False");
    // Another machine on a port without TLS: refused before connecting.
    const TSendResult r = Send(Settings("192.0.2.123", 2525, true));
    EXPECT_EQ(r.cause, TSendCause::PlainLogin);
    EXPECT_TRUE(r.text.contains("587")) << r.text;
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
    const QRegularExpression re("charset=\"?([A-Za-z0-9_-]+)");
    return re.match(QString::fromLatin1(eml)).captured(1);
}

// The text body of a received message in its own charset.
QString BodyText(const QByteArray& eml)
{
    EnsureGMime();
    GMimeStream* s = g_mime_stream_mem_new_with_buffer(eml.constData(), eml.size());
    GMimeParser* p = g_mime_parser_new_with_stream(s);
    TGObjectRef<GMimeMessage> m(g_mime_parser_construct_message(p, nullptr));
    g_object_unref(p);
    g_object_unref(s);
    if (!m) return {};
    GMimeObject* part = g_mime_message_get_mime_part(m.get());
    if (GMIME_IS_MULTIPART(part)) part = g_mime_multipart_get_part(GMIME_MULTIPART(part), 0);
    const QByteArray raw = DecodedPartBytes(part);
    gchar* utf8 = g_convert(raw.constData(), raw.size(), "UTF-8", g_mime_object_get_content_type_parameter(part, "charset"),
                            nullptr, nullptr, nullptr);
    const QString text = QString::fromUtf8(utf8);
    g_free(utf8);
    return text;
}

class SmtpRun : public SmtpSend {
protected:
    void SetUp() override
    {
        FServers->clear("tls587");
        job = TSendJob{};
        job.templateText = QStringLiteral("[$ToName]様\nお世話になります。\n[$FrmName]");
        job.subject = QStringLiteral("ご案内～");
        job.fromLine = QStringLiteral("\"幹事\" <me@example.jp>");
        job.fromName = QStringLiteral("幹事 花子");
        events.status = [this](const QString& s) { statuses << s; };
        events.wait = [this](int ms) { waits << ms; };
        events.log = [this](const TLogLine& l) { log << l; };
    }
    TRunOutcome Run()
    {
        TSmtpTransport transport(Settings("127.0.0.2", 587, true));
        return RunSmtpSendCommand(job, transport, dialogs, events);
    }
    TSendJob job;
    TScriptedDialogs dialogs;
    TSendEvents events;
    QStringList statuses;
    QList<int> waits;
    QList<TLogLine> log;
};

TEST_F(SmtpRun, RowsCarryTheirCharsetsAndTheCopyTheLastOne)
{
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
    EXPECT_EQ(waits.count(5000), 3);
    ASSERT_EQ(log.size(), 4);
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
    job.rows = {{"a@example.jp", true}, {"幹事 <ME@example.jp>", true}};
    ASSERT_EQ(Run().end, TRunEnd::Done);
    EXPECT_EQ(FServers->received("tls587").size(), 2);
    FServers->clear("tls587");
    job.rows[1].checked = false;
    ASSERT_EQ(Run().end, TRunEnd::Done);
    const auto got = FServers->received("tls587");
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1].envelope["to"].toArray().first().toString(), "me@example.jp");
}

TEST_F(SmtpRun, EmptyAddressAfterASendIsSkippedButFirstFails)
{
    job.rows = {{"a@example.jp", true}, {"名前だけ ,", true}, {"b@example.jp", true}};
    ASSERT_EQ(Run().end, TRunEnd::Done);
    EXPECT_EQ(FServers->received("tls587").size(), 3);  // a, b and the copy
    FServers->clear("tls587");
    job.rows = {{"名前だけ ,", true}, {"b@example.jp", true}};
    EXPECT_EQ(Run().end, TRunEnd::FailedRecipient);
    EXPECT_TRUE(FServers->received("tls587").isEmpty());
    EXPECT_EQ(statuses.last(), QStringLiteral("メール送信異常(1)"));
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
    events.wait = [&](int ms) {
        waits << ms;
        if (waits.count(5000) == 2) QFile::remove(path);  // gone before the second send
    };
    const TRunOutcome out = Run();
    EXPECT_EQ(out.end, TRunEnd::FailedRecipient);
    EXPECT_EQ(out.failedRow, 2);
    EXPECT_EQ(FServers->received("tls587").size(), 1);
    EXPECT_EQ(statuses.last(), QStringLiteral("メール送信異常(1)"));
    EXPECT_TRUE(dialogs.texts().last().startsWith(QStringLiteral("送信できませんでした（1）\r\n添付ファイルが読めません")))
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
    EXPECT_TRUE(dialogs.texts().last().startsWith(QStringLiteral("送信できませんでした（2）\r\n宛先が拒否されました")));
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
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("[SMTP送信ボタン］がおされました\r\nこのまま処理を続けますか?")});
    EXPECT_TRUE(FServers->received("tls587").isEmpty());
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    SmtpSend::StopServers();
    return rc;
}
