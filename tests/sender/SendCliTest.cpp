// quillbox-cli send: a dry run writes one file per row and the copy, prints
// one JSON document, and a wrong command line or list fails before anything.
#include "QStringPrint.h"
#include "ThunderbirdStandIn.h"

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
    int exitCode = -1;
    QByteArray out, err;
};

TRun RunSend(const QString& workDir, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(QUILLBOX_BIN_DIR "/quillbox-cli"), QStringList{"--workdir", workDir, "send"} + args);
    TRun r;
    if (!p.waitForFinished(60000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

struct TFiles {
    QTemporaryDir dir;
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
    ASSERT_EQ(rows.size(), 3) << r.out.constData();
    EXPECT_EQ(rows[0].toObject()["address"].toString(), "y@example.jp");
    EXPECT_EQ(rows[2].toObject()["row"].toInt(), 0);  // the copy
    EXPECT_EQ(QDir(out).entryList({"*.eml"}, QDir::Files), (QStringList{"0001.eml", "0002.eml", "copy.eml"}));
    QFile first(QDir(out).filePath("0001.eml"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray eml = first.readAll();
    EXPECT_TRUE(eml.contains("charset=UTF-8"));
    EXPECT_TRUE(eml.contains(QStringLiteral("山田様").toUtf8().toBase64().left(8)));
    // A dry run sends nothing, so it logs nothing.
    EXPECT_FALSE(QFile::exists(t.dir.filePath("work/$MailSendLog.txt")));
}

TEST(SendCli, RefusesBadArgumentsAndListsBeforeSending)
{
    TFiles t;
    const QString body = t.write("body.txt", "hello");
    const QString out = t.dir.filePath("out");
    TRun r = RunSend(t.dir.path(), {"--list", "x.txt", "--template", body, "--subject", "s", "--from", "me@example.jp",
                                    "--encoding", "latin1", "--dry-run", out});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("--encoding"));
    const QString sjis = t.write("sjis.txt", "\x8E\x52\x93\x63 <a@example.jp>\r\n");
    r = RunSend(t.dir.path(), {"--list", sjis, "--template", body, "--subject", "s", "--from", "me@example.jp", "--dry-run", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("utf-8文字コードセットで保存してください")));
    EXPECT_FALSE(QDir(out).exists());
    // A text the charset cannot carry stops the run at its row and says where to resume.
    const QString list = t.write("list.txt", "a@example.jp\r\nb@example.jp\r\n");
    const QString emoji = t.write("emoji.txt", QStringLiteral("こんにちは 😃").toUtf8());
    r = RunSend(t.dir.path(), {"--list", list, "--template", emoji, "--subject", "s", "--from", "me@example.jp", "--dry-run", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("--start-at 1")) << r.err.constData();
    EXPECT_TRUE(r.err.contains("U+1F603")) << r.err.constData();
}

// A damaged RTF template is refused before anything is sent.
TEST(SendCli, RefusesADamagedTemplate)
{
    TFiles t;
    const QString list = t.write("list.txt", "a@example.jp\r\n");
    const QString out = t.dir.filePath("out");
    const QDir fixtures(QUILLBOX_FIXTURES_DIR "/rtf-damaged");
    const QStringList names = fixtures.entryList({"*.rtf"}, QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 3);
    for (const QString& name : names) {
        const TRun r = RunSend(t.dir.path(), {"--list", list, "--template", fixtures.filePath(name), "--subject", "s",
                                              "--from", "me@example.jp", "--dry-run", out});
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

    r = RunSend(t.dir.filePath("work"), common + QStringList{"--mailer", "outlook", "--account", "work"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("Outlookの動作環境が不安定です"))) << r.err.constData();
    QJsonArray rows = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(rows.size(), 1) << r.out.constData();
    EXPECT_FALSE(rows[0].toObject()["ok"].toBool());

    if (qEnvironmentVariableIsEmpty("DISPLAY")) return;  // Ctrl+Enter needs the test display
    TThunderbirdStandIn thunderbird(t.dir.path());
    QProcess p;
    p.start(QStringLiteral(QUILLBOX_BIN_DIR "/quillbox-cli"),
            QStringList{"--workdir", t.dir.filePath("work"), "--param", "ThdrPath=" + thunderbird.script, "send"} + common
                + QStringList{"--mailer", "thunderbird"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()["result"].toString(), QStringLiteral("メーラーに渡しました"));
    EXPECT_EQ(thunderbird.starts(), (QList<QStringList>{{"-compose", "from= <me@example.jp>,to=a@example.jp <a@example.jp>,subject=s,body=hello, \"you\""}}));
    QFile log(t.dir.filePath("work/$MailSendLog.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("\ta@example.jp\t"), 2);  // the Outlook failure and the hand-over
}
} // namespace
