// quillbox-cli read: the JSON it prints, the scratch folder it uses, and a
// run over every real-world file of the corpus.
#include "CliTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using TRun = TCliRun;

// CheckedJson compares this list with the keys of an object after sorting both, so the order here
// is free, but a key added to or dropped from the CLI's output must be changed here too, spelling
// included.
const QStringList kKeys{"MessageId",      "MessageDate",    "AccountKey", "SenderName",   "SenderAddress",
                        "RecieveName",    "RecieveAddress", "MessageSubject", "MDatType", "TextBody",
                        "HtmlBody",       "Attachments",    "Attachments2", "JISFlg",     "TnefFlg"};

// The object when out is one JSON object with exactly the keys and their types.
QJsonObject CheckedJson(const QByteArray& out, const QString& what)
{
    // The checks are EXPECT because gtest's ASSERT macros return without a value and cannot stand
    // in a function that returns one. On unparsable output doc.object() is empty, so the key
    // comparison fails as well and the caller gets an empty object rather than a crash.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << what.toStdString();
    EXPECT_TRUE(doc.isObject()) << what.toStdString();
    const QJsonObject o = doc.object();
    QStringList keys = o.keys(), expected = kKeys;
    keys.sort();
    expected.sort();
    EXPECT_EQ(keys, expected) << what.toStdString();
    for (const char* k : {"MessageId", "MessageDate", "AccountKey", "SenderName", "SenderAddress", "RecieveName",
                          "RecieveAddress", "MessageSubject", "TextBody", "HtmlBody"})
        EXPECT_TRUE(o.value(k).isString()) << k << " " << what.toStdString();
    // JSON has a single number type, so isDouble holds for whole numbers too; the tests then read
    // the value with toInt.
    EXPECT_TRUE(o.value("MDatType").isDouble()) << what.toStdString();
    EXPECT_TRUE(o.value("Attachments").isArray() && o.value("Attachments2").isArray()) << what.toStdString();
    EXPECT_TRUE(o.value("JISFlg").isBool() && o.value("TnefFlg").isBool()) << what.toStdString();
    return o;
}

// gtest builds a new fixture object for each test, so each one starts with an empty work folder,
// which the tests hand to the CLI as --workdir.
class ReadCli : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so
        // these must be static and not locals of this function.
        static int argc = 1;
        static char name[] = "test_message";
        static char* argv[] = {name, nullptr};
        // Only one application object may exist per process, so one that is already there is used.
        // The new one is deliberately left undeleted and lasts until the process ends.
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    // A fatal failure in SetUp keeps gtest from running the test body, so no test works with a
    // folder that could not be made.
    void SetUp() override { ASSERT_TRUE(work.isValid()); }

    // Returns the full path for the command line. The QFile is closed as it goes out of scope,
    // which flushes the content before the CLI, a process of its own, opens the file.
    QString write(const QString& name, const QByteArray& content)
    {
        QFile f(work.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }

    // Deletes the folder and whatever a run left in it when the fixture is destroyed.
    QTemporaryDir work;
};

TEST_F(ReadCli, PrintsTheMessageAsJson)
{
    // The To header carries a bare address, so the name expected below can come only from the
    // MailAccount1 parameter. The sender's name stands in single quotes, which the result must not
    // show.
    const QString file = write("m.eml",
                               "Message-Id: <c@x>\nDate: Mon, 02 Jan 2023 12:34:56 +0900\nFrom: 'Eigyo' <e@x.jp>\n"
                               "To: support@example.jp\nSubject: =?UTF-8?B?5Y+X5LuY?=\n"
                               "Content-Type: multipart/mixed; boundary=B\n\n--B\n"
                               "Content-Type: text/plain; charset=utf-8\n\nline 1\nline 2\n--B\n"
                               "Content-Type: application/ms-tnef; name=winmail.dat\n\nxx\n--B--\n");
    const TRun r = RunCli({"--workdir", work.path(), "--param", "MailAccount1=Support <support@example.jp>", "read",
                           "--json", file});
    ASSERT_TRUE(r.normalExit);
    // The winmail.dat is unpacked as in the viewer; this one is no TNEF
    // stream, so the read ends with the decoder's error, as the viewer's does.
    EXPECT_EQ(r.exitCode, 1) << r.err.constData();
    EXPECT_TRUE(r.err.contains("Invalid Stream")) << r.err.constData();
    // Exit code 1 does not mean empty output: the object is still printed with its full set of
    // keys, and the error goes to stderr.
    const QJsonObject o = CheckedJson(r.out, file);
    EXPECT_EQ(o.value("MessageId").toString(), "<c@x>");
    // The time is the one written in the header, 12:34:56 at +0900, and not its UTC value
    // 03:34:56.
    EXPECT_EQ(o.value("MessageDate").toString(), "2023/01/02 12:34:56");
    EXPECT_EQ(o.value("SenderName").toString(), "Eigyo");
    EXPECT_EQ(o.value("RecieveName").toString(), "Support");
    EXPECT_EQ(o.value("MessageSubject").toString(), QStringLiteral("受付"));
    // No line feed at the end: in MIME the line break before a boundary belongs to the boundary,
    // not to the part.
    EXPECT_EQ(o.value("TextBody").toString(), "line 1\nline 2");
    EXPECT_EQ(o.value("MDatType").toInt(), 1);
    EXPECT_EQ(o.value("Attachments").toArray(), QJsonArray{"winmail.dat"});
    EXPECT_TRUE(o.value("TnefFlg").toBool());
    // The scratch folder was made for the run and is gone again.
    EXPECT_FALSE(QFileInfo::exists(work.filePath("mail_dat")));

    // Several files: an array, one object per file in order, each read afresh.
    const QString second = write("n.eml", "Subject: second \"q\" \\ \x01\n\n");
    // The second subject holds a quote, a backslash and a control character, all of which JSON
    // requires to be escaped; one left raw would make the whole array unparsable.
    const TRun both = RunCli({"--workdir", work.path(), "read", "--json", file, second});
    ASSERT_TRUE(both.normalExit);
    EXPECT_EQ(both.exitCode, 1);  // the first file's damaged winmail.dat
    const QJsonArray array = QJsonDocument::fromJson(both.out).array();
    // array() gives an empty array when the output is anything else, so this size check also
    // catches a parse failure, and it must stop the test before the elements are indexed.
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(array[0].toObject().value("MessageId").toString(), "<c@x>");
    EXPECT_EQ(array[1].toObject().value("MessageSubject").toString(), "second \"q\" \\ \x01");
    // The first file set the flag and listed an attachment; neither may carry over into the object
    // of the second.
    EXPECT_TRUE(array[1].toObject().value("Attachments").toArray().isEmpty());
    EXPECT_FALSE(array[1].toObject().value("TnefFlg").toBool());
}

TEST_F(ReadCli, UnpacksAWinmailDatIntoTheSecondList)
{
    QFile tnef(QStringLiteral(QUILLBOX_CORPUS_DIR "/tnef/verdammelt_tnef/datafiles/two-files.tnef"));
    ASSERT_TRUE(tnef.open(QIODevice::ReadOnly));
    // The stream is binary, so it is embedded as base64. toBase64 puts it all on one line, and the
    // added line feed keeps the closing boundary at the start of a line.
    const QString path = write("tnef.eml", "Message-ID: <t@x>\nDate: Mon, 2 Jan 2023 10:00:00 +0900\nFrom: a@x\nTo: b@x\n"
                                           "Subject: t\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=B\n\n"
                                           "--B\nContent-Type: text/plain\n\nbody\n--B\n"
                                           "Content-Type: application/ms-tnef; name=winmail.dat\n"
                                           "Content-Transfer-Encoding: base64\n\n" +
                                               tnef.readAll().toBase64() + "\n--B--\n");
    const TRun r = RunCli({"--workdir", work.path(), "read", "--json", path});
    // An intact stream must give exit code 0, where a damaged one gives 1.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = CheckedJson(r.out, path);
    EXPECT_TRUE(o.value("TnefFlg").toBool());
    // Array comparison is by position, so the order of the names is checked along with the names.
    EXPECT_EQ(o.value("Attachments2").toArray(), (QJsonArray{"AUTHORS", "README"}));
}

TEST_F(ReadCli, ADamagedWinmailDatListsWhatCameBeforeTheDamageAndReportsItOnce)
{
    // Two bytes after the last attachment: both attachments and the body are
    // read whole before them.
    QFile tnef(QStringLiteral(QUILLBOX_CORPUS_DIR "/tnef/apache_poi/bug52400-winmail-with-attachments.dat"));
    ASSERT_TRUE(tnef.open(QIODevice::ReadOnly));
    const QString path = write("damaged.eml", "Message-ID: <d@x>\nDate: Mon, 2 Jan 2023 10:00:00 +0900\nFrom: a@x\nTo: b@x\n"
                                              "Subject: d\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=B\n\n"
                                              "--B\nContent-Type: text/plain\n\nbody\n--B\n"
                                              "Content-Type: application/ms-tnef; name=winmail.dat\n"
                                              "Content-Transfer-Encoding: base64\n\n" +
                                                  tnef.readAll().toBase64() + "\n--B--\n");
    const TRun r = RunCli({"--workdir", work.path(), "read", "--json", path});
    // Not fatal, so that the JSON and the error text are still checked when the exit code is
    // wrong.
    EXPECT_EQ(r.exitCode, 1);
    const QJsonObject o = CheckedJson(r.out, path);
    EXPECT_EQ(o.value("Attachments2").toArray(),
              (QJsonArray{"Body.html", "Duke_Wave.png", "scion_tc_2007_maintenanceguide.pdf"}));
    // Counts the matches, since a mere search would also pass if the same damage were reported
    // twice.
    EXPECT_EQ(QString::fromUtf8(r.err).count(QStringLiteral("Invalid attribute level")), 1) << r.err.toStdString();
}

TEST_F(ReadCli, BoxesGoToStderrAndAnExistingScratchFolderStays)
{
    // The folder exists before the run here, while in PrintsTheMessageAsJson the CLI has to make
    // it. Only a folder the run made itself may be removed at the end, as this one could hold
    // someone else's files.
    ASSERT_TRUE(QDir(work.path()).mkpath("mail_dat"));
    const QString file = write("a.asc", "-----BEGIN PGP MESSAGE-----\n\nhQEMA\n-----END PGP MESSAGE-----\n");
    const TRun r = RunCli({"--workdir", work.path(), "read", "--json", file});
    ASSERT_TRUE(r.normalExit);
    EXPECT_EQ(r.exitCode, 1) << "the read stopped";
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("GPG.exeのパス設定をしてください")));
    // A read that stopped on a message box still prints a complete object, so CheckedJson applies
    // unchanged.
    EXPECT_EQ(CheckedJson(r.out, file).value("MDatType").toInt(), 1);
    EXPECT_TRUE(QFileInfo(work.filePath("mail_dat")).isDir());

    // A file that does not exist is another case than a read that stops: stdout stays empty and
    // only the exit code tells.
    const TRun missing = RunCli({"--workdir", work.path(), "read", work.filePath("none.eml")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.isEmpty());
}

TEST_F(ReadCli, ReadsEveryCorpusFile)
{
    int files = 0;
    // Hidden is needed for names that begin with a dot, which Qt otherwise leaves out of the
    // listing.
    QDirIterator it(QStringLiteral(QUILLBOX_CORPUS_DIR "/eml"), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        ++files;
        const TRun r = RunCli({"--workdir", work.path(), "read", "--json", file});
        // Fatal, so the first crash or hang ends the loop instead of costing a wait for each file
        // that follows.
        ASSERT_TRUE(r.normalExit) << "crashed or hung: " << file.toStdString();
        // Damaged messages may end with 1; any other code fails. Either way the JSON must be
        // complete.
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << file.toStdString() << "\n" << r.err.constData();
        CheckedJson(r.out, file);
    }
    // An empty or misplaced corpus folder would let the loop pass without reading anything; at
    // least 101 files must have been seen.
    EXPECT_GT(files, 100);
}

} // namespace
