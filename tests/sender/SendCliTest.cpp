// quillbox-cli send: a dry run writes one file per row and the copy, prints
// one JSON document, and a wrong command line or list fails before anything.
#include "QStringPrint.h"
#include "SmtpServerFixture.h"
#include "ThunderbirdStandIn.h"
#include "sender/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct TRun {
    // Stays -1 when there is no exit code to report, so it matches none of the codes the tests
    // expect.
    int exitCode = -1;
    QByteArray out, err;
};

// The working directory is an option of the program and goes before "send"; args belong to the
// command and follow it.
TRun RunSend(const QString& workDir, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(QUILLBOX_BIN_DIR "/quillbox-cli"), QStringList{"--workdir", workDir, "send"} + args);
    TRun r;
    // Also taken when the program could not be started; the output is then left empty.
    if (!p.waitForFinished(60000)) return r;
    // After a crash exitCode() means nothing, so a crash becomes -1 and cannot pass for a refusal
    // with 1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The directory goes away with the object, so it has to outlive each run that uses its paths.
struct TFiles {
    QTemporaryDir dir;
    // Writes the bytes as given, without text mode, so BOMs, CRLF and Shift_JIS reach the program
    // unchanged. Returns the full path, ready to be an argument.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
};

TEST(SendCli, DryRunWritesEachMessageAndTheCopy)
{
    TFiles t;
    QDir().mkpath(t.dir.filePath("work"));
    const QString list = t.write("list.txt", "\xEF\xBB\xBF" + QStringLiteral("\"山田\" <y@example.jp>>U\r\n\r\nz@example.jp\r\n").toUtf8());
    const QString body = t.write("body.rtf", "{\\rtf1\\ansi [$ToName]\\u27096?\\par}");
    const QString out = t.dir.filePath("out");
    const TRun r = RunSend(t.dir.filePath("work"), {"--json", "--list", list, "--template", body, "--subject", QStringLiteral("件名～"),
                                                  "--from", "me@example.jp", "--dry-run", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonArray rows = QJsonDocument::fromJson(r.out).array();
    // Two messages and the copy; the blank line gets no entry.
    ASSERT_EQ(rows.size(), 3) << r.out.constData();
    EXPECT_EQ(rows[0].toObject()["address"].toString(), "y@example.jp");
    EXPECT_EQ(rows[1].toObject()["row"].toInt(), 3);  // the file's line: the blank line counts
    EXPECT_EQ(rows[2].toObject()["row"].toInt(), 0);  // the copy
    // Files are named after the line in the list, so the second message is 0003 and there is no
    // 0002.
    EXPECT_EQ(QDir(out).entryList({"*.eml"}, QDir::Files), (QStringList{"0001.eml", "0003.eml", "copy.eml"}));
    QFile first(QDir(out).filePath("0001.eml"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray eml = first.readAll();
    EXPECT_TRUE(eml.contains("charset=UTF-8"));
    // Eight Base64 characters hold the first six bytes, which are 山田 in UTF-8, so the match does
    // not depend on what follows the name.
    EXPECT_TRUE(eml.contains(QStringLiteral("山田様").toUtf8().toBase64().left(8)));
    // A dry run sends nothing, so it logs nothing.
    EXPECT_FALSE(QFile::exists(t.dir.filePath("work/$MailSendLog.txt")));
}

TEST(SendCli, RefusesBadArgumentsAndListsBeforeSending)
{
    TFiles t;
    const QString body = t.write("body.txt", "hello");
    const QString out = t.dir.filePath("out");
    // x.txt is never written: exit code 2 with --encoding named means the arguments are judged
    // before the list is opened.
    TRun r = RunSend(t.dir.path(), {"--list", "x.txt", "--template", body, "--subject", "s", "--from", "me@example.jp",
                                    "--encoding", "latin1", "--dry-run", out});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("--encoding"));
    // 0x8E cannot begin a UTF-8 character, so the list is refused as a whole. The command line
    // itself is in order, hence 1 and not 2.
    const QString sjis = t.write("sjis.txt", "\x8E\x52\x93\x63 <a@example.jp>\r\n");
    r = RunSend(t.dir.path(), {"--list", sjis, "--template", body, "--subject", "s", "--from", "me@example.jp", "--dry-run", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("utf-8文字コードセットで保存してください")));
    EXPECT_FALSE(QDir(out).exists());
}

// The pre-flight on the command line: every problem with its line, nothing
// written unless the flags say how to go on; a dry run reports the same.
TEST(SendCli, PreflightNamesEveryRowAndSendsNothingUnlessTold)
{
    TFiles t;
    const QString out = t.dir.filePath("out");
    const QString list = t.write("list.txt", QStringLiteral("\"①商事\" <a@example.jp>\r\n\r\n\"髙橋\" <t@example.jp>\r\n"
                                                          "not-an-address\r\n\"ｶﾞｰﾃﾞﾝ\" <k@example.jp>\r\n").toUtf8());
    const QString body = t.write("body.txt", QStringLiteral("[$ToName]様").toUtf8());
    // The three runs differ only in the flags added to this, and the first two must leave the
    // output directory uncreated.
    const QStringList common{"--json", "--list", list, "--template", body, "--subject", "s", "--from", "me@example.jp", "--dry-run", out};
    TRun r = RunSend(t.dir.path(), common);
    EXPECT_EQ(r.exitCode, 1);
    const QString err = QString::fromUtf8(r.err);
    // All three are looked for in the output of one run: the check goes on past the first problem.
    for (const QString& line : {QStringLiteral("1 行目 <a@example.jp>: 本文に ISO-2022-JP で送れない文字があります: 「①」(U+2460, 機種依存文字)"),
                                QStringLiteral("3 行目 <t@example.jp>: 本文に ISO-2022-JP で送れない文字があります: 「髙」(U+9AD9, 機種依存文字)"),
                                QStringLiteral("4 行目 <not-an-address>: アドレスの形式が正しくありません")})
        EXPECT_TRUE(err.contains(line)) << line.toStdString() << "\n" << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("5 行目"))) << "half-width kana go full-width";
    EXPECT_FALSE(QDir(out).exists());

    // UTF-8 mends rows 1 and 3 but cannot mend an address, so the run is still refused as a whole.
    r = RunSend(t.dir.path(), common + QStringList{"--fallback-utf8"});
    EXPECT_EQ(r.exitCode, 1) << "row 4 still stands";
    EXPECT_FALSE(QDir(out).exists());
    r = RunSend(t.dir.path(), common + QStringList{"--fallback-utf8", "--skip-bad-rows"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(QDir(out).entryList({"*.eml"}, QDir::Files), (QStringList{"0001.eml", "0003.eml", "0005.eml", "copy.eml"}));
    // A file that cannot be opened gives empty bytes, which fail the contains() checks below.
    auto eml = [&](const char* name) {
        QFile f(QDir(out).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_TRUE(eml("0001.eml").contains("charset=UTF-8"));
    // Three characters of three bytes each make 12 Base64 characters without padding, so the text
    // matches whether or not more follows it.
    EXPECT_TRUE(eml("0003.eml").contains(QStringLiteral("髙橋様").toUtf8().toBase64()));
    // The fallback works row by row: row 5 had no problem and keeps ISO-2022-JP.
    EXPECT_TRUE(eml("0005.eml").contains("charset=ISO-2022-JP"));
    QByteArray kana;
    // The expected bytes come from the full-width spelling, in which ｶﾞ, two characters in the
    // list, is the single ガ.
    ASSERT_TRUE(EncodeText(QStringLiteral("ガーデン様"), "ISO-2022-JP", &kana, nullptr));
    EXPECT_TRUE(eml("0005.eml").contains(kana.toBase64())) << eml("0005.eml").constData();
    const QJsonArray rows = QJsonDocument::fromJson(r.out).array();
    // Rows 1, 3, 4 and 5 and the copy. The row left out keeps its place in the output, with the
    // reason as its result.
    ASSERT_EQ(rows.size(), 5) << r.out.constData();
    EXPECT_EQ(rows[2].toObject()["row"].toInt(), 4);
    EXPECT_EQ(rows[2].toObject()["result"].toString(), QStringLiteral("スキップ（送信前の確認）"));
}

// A Shift_JIS text template is read in the settings' code page, and said so.
TEST(SendCli, ATemplateThatIsNotUtf8IsReadInTheCodePage)
{
    TFiles t;
    QFile ini(t.dir.filePath("quillbox.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Condition]\r\nAnsiCodePage=932\r\n");
    // Closing flushes the settings to disk before the program reads them from its working
    // directory.
    ini.close();
    const QString list = t.write("list.txt", "a@example.jp\r\n");
    // 0x82 cannot begin a UTF-8 character, which is what sends the reader to the code page.
    const QString body = t.write("sjis.txt", "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd [$ToName]");  // こんにちは
    const QString out = t.dir.filePath("out");
    // The encoding given here is that of the mail; the template's code page comes from the
    // settings alone.
    const TRun r = RunSend(t.dir.path(), {"--list", list, "--template", body, "--subject", "s", "--from", "me@example.jp",
                                          "--encoding", "utf-8", "--dry-run", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("コードページ 932 として読みました"))) << r.err.constData();
    QFile f(QDir(out).filePath("0001.eml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // 20 Base64 characters hold 15 bytes, the five kana of こんにちは at three bytes each; the address
    // after them is not compared.
    EXPECT_TRUE(f.readAll().contains(QStringLiteral("こんにちは a@example.jp").toUtf8().toBase64().left(20)));
}

// A temporary refusal stops the run and names where to resume; --resume
// sends the rest from the log, every address and the copy once.
TEST(SendCli, ResumeAfterATemporaryRefusalSendsEachRowOnce)
{
    TSmtpServers servers;
    const int port = TSmtpServers::FreePort();
    servers.add("plain", {{"host", "127.0.0.1"}, {"port", port}, {"mode", "plain"}});
    QString error;
    ASSERT_TRUE(servers.start(&error)) << error.toStdString();
    TFiles t;
    QDir().mkpath(t.dir.filePath("work"));
    // The test server refuses the greylist- address for now on the first try and takes it on the
    // next. The blank line makes it row 3.
    const QString list = t.write("list.txt", "a@example.jp\r\n\r\ngreylist-b@example.jp\r\nc@example.jp\r\n");
    const QString body = t.write("body.txt", "hello");
    // All three runs share the list and the working directory, since a resume is worked out from
    // the log kept there.
    const QStringList common{"--list", list, "--template", body, "--subject", "s", "--from", "me@example.jp",
                             "--host", "127.0.0.1", "--port", QString::number(port)};
    TRun r = RunSend(t.dir.filePath("work"), common);
    EXPECT_EQ(r.exitCode, 1);
    const QString err = QString::fromUtf8(r.err);
    EXPECT_TRUE(err.contains(QStringLiteral("3 行目 greylist-b@example.jp"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("一時的な拒否 (451)"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("送信済み 1 通"))) << err.toStdString();
    EXPECT_TRUE(err.contains("resume with --resume, or --start-at 3")) << err.toStdString();

    r = RunSend(t.dir.filePath("work"), common + QStringList{"--resume"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QStringList to;
    // Gathers the first recipient of each message over both runs, in order of arrival. Row 1 sent
    // twice, or a copy sent by the stopped run, would show up here.
    for (const auto& m : servers.received("plain")) to << m.envelope["to"].toArray().first().toString();
    EXPECT_EQ(to, (QStringList{"a@example.jp", "greylist-b@example.jp", "c@example.jp", "me@example.jp"}));
    // The second run finished, so its log offers nothing to go on with, and that is an error
    // rather than an empty success.
    r = RunSend(t.dir.filePath("work"), common + QStringList{"--resume"});
    EXPECT_EQ(r.exitCode, 1) << "nothing left to resume";
}

// A damaged RTF template is refused before anything is sent.
TEST(SendCli, RefusesADamagedTemplate)
{
    TFiles t;
    const QString list = t.write("list.txt", "a@example.jp\r\n");
    const QString out = t.dir.filePath("out");
    const QDir fixtures(QUILLBOX_FIXTURES_DIR "/rtf-damaged");
    const QStringList names = fixtures.entryList({"*.rtf"}, QDir::Files, QDir::Name);
    // Pins the number of fixtures, because with an empty directory the loop would pass without
    // testing anything.
    ASSERT_EQ(names.size(), 3);
    for (const QString& name : names) {
        const TRun r = RunSend(t.dir.path(), {"--list", list, "--template", fixtures.filePath(name), "--subject", "s",
                                              "--from", "me@example.jp", "--dry-run", out});
        // RunSend turns a crash into -1, so 1 here means the program refused the file and ended by
        // itself.
        EXPECT_EQ(r.exitCode, 1) << "refused, not ended: " << name.toStdString();
        const QString err = QString::fromUtf8(r.err);
        EXPECT_TRUE(err.contains("send: cannot read") && err.contains(QStringLiteral("RTFが壊れています"))) << err.toStdString();
        EXPECT_FALSE(QDir(out).exists());
    }
}

// --mailer: the window's mailer run, its log lines printed and appended.
TEST(SendCli, MailerRoads)
{
    TFiles t;
    QDir().mkpath(t.dir.filePath("work"));
    const QString list = t.write("list.txt", "a@example.jp\r\n");
    const QString body = t.write("body.txt", "hello, \"you\"");
    const QStringList common{"--json", "--list", list, "--template", body, "--subject", "s", "--from", "me@example.jp"};
    TRun r = RunSend(t.dir.filePath("work"), common + QStringList{"--mailer", "thunderbird", "--dry-run", t.dir.filePath("out")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("--dry-run is for direct sending")) << r.err.constData();

    // The failure is reported twice over: as a message on stderr and as a row in the JSON that is
    // not ok.
    r = RunSend(t.dir.filePath("work"), common + QStringList{"--mailer", "outlook", "--account", "work"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("Outlookの動作環境が不安定です"))) << r.err.constData();
    QJsonArray rows = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(rows.size(), 1) << r.out.constData();
    EXPECT_FALSE(rows[0].toObject()["ok"].toBool());

    // Without a display the test ends here and passes on the checks made so far.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return;  // Ctrl+Enter needs the test display
    TThunderbirdStandIn thunderbird(t.dir.path());
    QProcess p;
    p.start(QStringLiteral(QUILLBOX_BIN_DIR "/quillbox-cli"),
            QStringList{"--workdir", t.dir.filePath("work"), "--param", "ThdrPath=" + thunderbird.script, "send"} + common
                + QStringList{"--mailer", "thunderbird"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    // One row and no copy, unlike direct sending. The result says handed over, not sent.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()["result"].toString(), QStringLiteral("メーラーに渡しました"));
    ASSERT_EQ(thunderbird.starts().size(), 1);
    // The path of the body file is replaced by <BODY> before comparing. The body travels in that
    // file, so its quotes and comma need no place in this argument.
    EXPECT_EQ(TThunderbirdStandIn::WithoutBodyPath(thunderbird.starts()[0].value(1)),
              "from='me@example.jp',to='a@example.jp',subject='s',format=2,message=<BODY>");
    EXPECT_EQ(thunderbird.bodies(), QStringList{"hello, \"you\""});
    QFile log(t.dir.filePath("work/$MailSendLog.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Both runs append to the same log, and the command line refused at the start added no line
    // for the address.
    EXPECT_EQ(log.readAll().count("\ta@example.jp\t"), 2);  // the Outlook failure and the hand-over
}
} // namespace
