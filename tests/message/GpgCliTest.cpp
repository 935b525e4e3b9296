// quillbox-cli with gpg: read decrypts an armoured body when GPGPath names
// gpg, decrypt prints an armoured file's text and list II.
#include "CliTestSupport.h"
#include "GpgTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fixture for whole runs of the program. The keyring must come first: making it sets GNUPGHOME,
// which RunCli passes on with the system environment, so the child's gpg finds the test keys.
class GpgCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        keyring = &TTestKeyring::instance();
        ASSERT_TRUE(work.isValid());
    }
    QString write(const QString& name, const QByteArray& content)
    {
        QFile f(work.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }
    TCliRun run(const QStringList& args)
    {
        // The options stand before the command word, so callers pass the command first and its own
        // options after it.
        return RunCli(QStringList{"--workdir", work.path(), "--param", "GPGPath=" + TTestKeyring::gpgProgram()} + args);
    }

    TTestKeyring* keyring = nullptr;
    QTemporaryDir work;
};

TEST_F(GpgCli, ReadDecryptsAnArmouredBody)
{
    QByteArray armoured = keyring->encrypt(QByteArray("\x1b$B$3$s$K$A$O\x1b(B\n", 16));
    // The header goes into the armour, outside the encrypted data, so gpg can still decrypt the
    // block while the reader learns the charset of the text.
    armoured.replace("-----BEGIN PGP MESSAGE-----\n", "-----BEGIN PGP MESSAGE-----\nCharset: ISO-2022-JP\n");
    const QString file = write("jis.eml", "Message-Id: <j@x>\nContent-Type: multipart/mixed; boundary=B\n\n--B\n"
                                          "Content-Type: text/plain\n\n" + armoured + "\n--B--\n");
    const TCliRun r = run({"read", "--json", file});
    ASSERT_TRUE(r.normalExit);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(o.value("TextBody").toString(), QStringLiteral("こんにちは"));
    EXPECT_EQ(o.value("MDatType").toInt(), 3);
    EXPECT_TRUE(o.value("JISFlg").toBool());
    // The run must not leave its scratch folder in the working folder.
    EXPECT_FALSE(QFileInfo::exists(work.filePath("mail_dat")));

    // A body for another key: gpg's error, and the run says it failed.
    const TCliRun failed = run({"read", "--json", write("s.eml", "Content-Type: text/plain\n\n" +
                                                                     keyring->encryptToStranger("x"))});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.err.contains("No secret key")) << failed.err.constData();
    // A failed read still prints its JSON, with the body marked as encrypted. The decrypt command
    // differs: below, its failures leave standard output empty.
    EXPECT_EQ(QJsonDocument::fromJson(failed.out).object().value("MDatType").toInt(), 3);
}

TEST_F(GpgCli, DecryptPrintsTextAndListII)
{
    // The text part should end up in TextBody and the named part in Attachments2, so the output
    // needs one of each.
    const QByteArray inner = "Content-Type: multipart/mixed; boundary=\"N\"\n\n--N\nContent-Type: text/plain\n\n"
                             "the text\n--N\nContent-Type: application/pdf; name=\"r.pdf\"\n\nxx\n--N--\n";
    // Blanks and quotes in the name show that the path reaches gpg as one argument.
    const QString file = write("my \"enc\" file.asc", keyring->encrypt(inner));
    const TCliRun json = run({"decrypt", "--json", file});
    ASSERT_TRUE(json.normalExit);
    EXPECT_EQ(json.exitCode, 0) << json.err.constData();
    const QJsonObject o = QJsonDocument::fromJson(json.out).object();
    EXPECT_EQ(o.value("TextBody").toString(), "the text");
    EXPECT_EQ(o.value("Attachments2").toArray(), QJsonArray{"r.pdf"});
    EXPECT_TRUE(QFileInfo::exists(file)) << "the file given is left alone";

    const TCliRun text = run({"decrypt", file});
    // The line break before "--N" belongs to the boundary, so the part itself is "the text"; the
    // final newline comes with the printing.
    EXPECT_EQ(text.out, "the text\n");

    const TCliRun plain = run({"decrypt", write("plain.txt", "not encrypted\n")});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(plain.err).contains(QStringLiteral("このデータはGPG暗号化データではありません")));
    EXPECT_TRUE(plain.out.isEmpty());

    const TCliRun stranger = run({"decrypt", "--json", write("s.asc", keyring->encryptToStranger("x"))});
    EXPECT_EQ(stranger.exitCode, 1);
    EXPECT_TRUE(stranger.err.contains("No secret key")) << stranger.err.constData();
    EXPECT_TRUE(stranger.out.isEmpty());

    // Calls RunCli directly because run() would add GPGPath. The file is the one decrypted above,
    // so only the missing setting can make this fail.
    const TCliRun noGpg = RunCli({"--workdir", work.path(), "decrypt", file});
    EXPECT_EQ(noGpg.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(noGpg.err).contains(QStringLiteral("GPG.exeのパス設定をしてください")));
    // A missing file argument gives 2, apart from the 1 of a decryption that was tried and failed.
    EXPECT_EQ(RunCli({"--workdir", work.path(), "decrypt"}).exitCode, 2);
}

} // namespace
