// Real-world streams, compared with what the independent `tnef` program
// extracts from them, and the quillbox-cli tnef command.
#include "TnefTestSupport.h"
#include "tnef/TnefAttachmentParser.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace tneftest;

namespace {
// The build supplies the corpus folder. The closing slash lets the relative paths of the table be
// appended directly.
const QString KCorpus = QStringLiteral(QUILLBOX_CORPUS_DIR "/tnef/");

// One stream and its expected outcome. Both corpus tests below use the flag: where it is set, our
// error must not be empty and the tnef program must fail. Where it is not set, nothing is claimed
// about the other tools.
struct TCorpusCase {
    const char* path;
    const char* error;        // what our parser says; "" for success
    // Compared with the keys of a sorted map, so the names must be listed in that order, capitals
    // before small letters.
    QStringList files;        // what our parser leaves in the folder
    bool rejectedByBothTools; // tnef and ytnef both refuse it (ORACLE.md)
};

// Has to stay above the table: both are built at program start in the order of their definition,
// and the table copies this string.
const QString Umlaut = QString::fromUtf8("UmlautAnhang-\u00e4\u00fc\u00f6.txt");

// A row with an error can still list files, since the decoder leaves in the folder what it wrote
// before it stopped. When adding a stream, give the error text exactly, including its capitals.
const TCorpusCase KCorpusCases[] = {
    {"KDE_ktnef/mapi_attach_data_obj.tnef", "Invalid checksum",
     {"RtfCompressed.dat", "Untitled.dat", "VIA_Nytt_1402.doc"}, true},
    {"Yeraze_ytnef/winmail.dat", "", {"RtfCompressed.dat", "bookmark.htm", "zappa_av1.jpg"}, false},
    {"Yeraze_ytnef/ytnef-oob-TNEFVersion-SwapWord", "Invalid attribute level", {}, true},
    // Both carry a CR LF after the last attribute, which is no attribute.
    {"apache_poi/bug52400-winmail-simple.dat", "Invalid attribute level", {"Body.html"}, false},
    // The last attachment was read completely before the trailing bytes: it is named.
    {"apache_poi/bug52400-winmail-with-attachments.dat", "Invalid attribute level",
     {"Body.html", "Duke_Wave.png", "scion_tc_2007_maintenanceguide.pdf"}, false},
    {"apache_poi/quick-winmail.dat", "",
     {"RtfCompressed.dat", "quick.doc", "quick.html", "quick.pdf", "quick.txt", "quick.xml"}, false},
    {"koodaamo_tnefparse/bad_checksum.tnef", "Invalid Stream", {"Body.html", "Untitled.dat"}, true},
    // Its attribute identifiers lack their type bits and are known by number;
    // two zero bytes follow the unnamed attachment.
    {"koodaamo_tnefparse/minimal_attachment.tnef", "Invalid attribute level", {"Untitled.dat"}, false},
    {"koodaamo_tnefparse/umlaut.tnef", "",
     {"RtfCompressed.dat", "TBZ PARIV GmbH.jpg", Umlaut, "image003.jpg"}, false},
    {"sisimai_set-of-emails/lhost-amazonworkmail-01.eml--winmail.dat", "", {}, false},
    {"sisimai_set-of-emails/lhost-amazonworkmail-02.eml--winmail.dat", "", {}, false},
    {"sisimai_set-of-emails/lhost-amazonworkmail-05.eml--winmail.dat", "", {}, false},
    {"sisimai_set-of-emails/lhost-amazonworkmail-07.eml--winmail.dat", "", {}, false},
    {"sisimai_set-of-emails/lhost-amazonworkmail-08.eml--winmail.dat", "", {}, false},
    {"verdammelt_tnef/datafiles/MAPI_ATTACH_DATA_OBJ.tnef", "",
     {"RtfCompressed.dat", "VIA_Nytt_1402.doc", "VIA_Nytt_1402.pdf", "VIA_Nytt_14021.htm"}, false},
    {"verdammelt_tnef/datafiles/MAPI_OBJECT.tnef", "", {"RtfCompressed.dat", "Untitled_Attachment.dat"}, false},
    {"verdammelt_tnef/datafiles/body.tnef", "", {"Body.html"}, false},
    {"verdammelt_tnef/datafiles/garbage-at-end.tnef", "Invalid attribute level", {}, false},
    {"verdammelt_tnef/datafiles/long-filename.tnef", "", {"RtfCompressed.dat", "allproductsmar2000.dat"}, false},
    {"verdammelt_tnef/datafiles/multi-name-property.tnef", "", {}, false},
    {"verdammelt_tnef/datafiles/multi-value-attribute.tnef", "",
     {"208225__5_seconds__Voice_Mail.mp3", "RtfCompressed.dat"}, false},
    {"verdammelt_tnef/datafiles/one-file.tnef", "", {"AUTHORS"}, false},
    {"verdammelt_tnef/datafiles/rtf.tnef", "", {"RtfCompressed.dat"}, false},
    {"verdammelt_tnef/datafiles/two-files.tnef", "", {"AUTHORS", "README"}, false},
    {"verdammelt_tnef/datafiles/unicode-mapi-attr-name.tnef", "",
     {"Body.html", "image001.png", "image002.png", "image003.png", "spaconsole2.cfg"}, false},
    {"zbateson_mail-mime-parser/not-tnef/winmail.dat", "Invalid TNEF format", {}, true},
};

// Files as the reference program wrote them: raw byte names (it keeps the
// stream's 8-bit names undecoded), with their contents.
std::map<std::string, QByteArray> RawFolderFiles(const QString& folder)
{
    // The keys are std::string and the folder is read with std::filesystem, because turning a name
    // that is not UTF-8 into a QString would lose its bytes.
    std::map<std::string, QByteArray> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.toStdString())) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The parentheses around the first iterator keep this line from being read as a function
        // declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        files[entry.path().filename().string()] = QByteArray::fromStdString(bytes);
    }
    return files;
}

// Returns false when the stream cannot be opened, and then leaves the error text untouched. A
// stream the decoder refuses still returns true, with the reason in the error text.
bool ParseFile(const QString& path, const QString& folder, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    *error = ParseInto(file.readAll(), folder + '/');
    return true;
}
} // namespace

TEST(TnefCorpus, EachStreamGivesTheExpectedFilesOrError)
{
    // A stream that cannot be opened ends the whole test, while a wrong error or file list is
    // reported and the loop goes on to the next row.
    for (const TCorpusCase& c : KCorpusCases) {
        QTemporaryDir ours;
        QString error;
        ASSERT_TRUE(ParseFile(KCorpus + c.path, ours.path(), &error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(FolderFiles(ours.path()).keys(), c.files) << c.path;
        // Guards the table itself: a row marked as refused by the other tools must not expect
        // success from ours.
        if (c.rejectedByBothTools) {
            EXPECT_FALSE(error.isEmpty()) << c.path;
        }
    }
}

// Runs the installed tnef program on each stream and looks for every file it extracts among ours.
// The search goes in this one direction; files that we write in addition are covered by the exact
// lists of the test above. Without the program the test is skipped, not failed.
TEST(TnefCorpus, FilesMatchTheReferenceProgramByteForByte)
{
    const QString tnef = QStandardPaths::findExecutable("tnef");
    if (tnef.isEmpty()) GTEST_SKIP() << "the tnef program is not installed (scripts/install-deps.sh)";

    // Counts the files really compared, so that the test cannot pass when the program accepts
    // nothing or extracts nothing.
    int compared = 0;
    for (const TCorpusCase& c : KCorpusCases) {
        QTemporaryDir ours, theirs;
        QString error;
        ASSERT_TRUE(ParseFile(KCorpus + c.path, ours.path(), &error));
        // Our error text is not looked at here: a stream that we end with an error but the program
        // accepts still has its files compared.
        const auto ourFiles = FolderFiles(ours.path());

        QProcess run;
        // With --save-body=BODY the program writes the message bodies as BODY.html, BODY.txt or
        // BODY.rtf, which are handled separately below.
        run.start(tnef, {"-C", theirs.path(), "--save-body=BODY", "-f", KCorpus + c.path});
        ASSERT_TRUE(run.waitForFinished(30000)) << c.path;
        // A crash does not count as acceptance, whatever exit code is reported with it.
        const bool accepted = run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
        if (c.rejectedByBothTools) {
            EXPECT_FALSE(accepted) << c.path;
        }
        // Nothing can be compared when the program refuses a stream, and this also passes over
        // rows without the flag.
        if (!accepted) continue;

        for (const auto& [rawName, bytes] : RawFolderFiles(theirs.path())) {
            const QString name = QString::fromStdString(rawName);
            SCOPED_TRACE(std::string(c.path) + ": " + rawName);
            if (name == "BODY.rtf") continue; // it decompresses the RTF; we keep it as stored
            if (name == "BODY.html" || name == "BODY.txt") {
                // Ours holds the stored value: the text, then its zero terminator and padding.
                const QByteArray body = ourFiles.value(name == "BODY.html" ? "Body.html" : "Body.txt");
                EXPECT_TRUE(body.startsWith(bytes));
                EXPECT_EQ(body.mid(bytes.size()), QByteArray(body.size() - bytes.size(), '\0'));
                // At most 4 extra zeros: the terminator and up to 3 bytes of padding. A text of 4
                // bytes is the longest case, with 4 + 1 = 5 padded to 8; a text of 3 bytes gets
                // the terminator alone.
                EXPECT_LE(body.size() - bytes.size(), 4);
                ++compared;
                continue;
            }
            if (QString(c.path).endsWith("MAPI_OBJECT.tnef")) {
                // An embedded message: it keeps the 16-byte interface GUID in
                // front of the message file; we save the message file alone.
                EXPECT_EQ(ourFiles.value("Untitled_Attachment.dat"), bytes.mid(16));
                ++compared;
                continue;
            }
            const QByteArray& theirBytes = bytes; // clang 14 cannot capture a structured binding
            EXPECT_TRUE(std::any_of(ourFiles.begin(), ourFiles.end(), [&](const QByteArray& b) { return b == theirBytes; }))
                << "no file of ours has these bytes";
            // Same name too, also when trailing bytes followed the last
            // attachment; an attachment without a name is its "tnef-tmp".
            const QString decoded = QString::fromLatin1(QByteArray::fromStdString(rawName)); // cp1252 names here
            if (name == "tnef-tmp") {
                EXPECT_EQ(ourFiles.value("Untitled.dat"), bytes);
            } else {
                // A name with 8-bit characters is no valid UTF-8 and matches in its Latin-1
                // reading, while a plain ASCII name matches either way.
                EXPECT_TRUE(ourFiles.contains(name) || ourFiles.contains(decoded));
            }
            ++compared;
        }
        // Qt cannot name (so cannot remove) files whose names are not UTF-8.
        std::filesystem::remove_all(theirs.path().toStdString());
    }
    // A lower limit, so streams can be added to the corpus without changing it.
    EXPECT_GE(compared, 25);
}

namespace {
// An exit code of -1 means that the program did not start, did not end in time or crashed.
struct TCliRun {
    int exitCode = -1;
    QString out, err;
};

// Runs the command line program in an empty working folder of its own, so no settings file is
// found there and the defaults apply. Tests that need settings start the process themselves, with
// a prepared folder.
TCliRun RunCli(const QStringList& args)
{
    QTemporaryDir work;
    QProcess cli;
    cli.start(QStringLiteral(QUILLBOX_BIN_DIR "/quillbox-cli"), QStringList{"--workdir", work.path()} + args);
    TCliRun result;
    // On a failed start or a timeout the result keeps its -1 and empty texts, so a check for exit
    // code 0 fails.
    if (!cli.waitForFinished(60000)) return result;
    result.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    result.out = QString::fromUtf8(cli.readAllStandardOutput());
    result.err = QString::fromUtf8(cli.readAllStandardError());
    return result;
}
} // namespace

TEST(TnefCli, ExtractsAndListsTheFolder)
{
    QTemporaryDir dest;
    // Without --json the output is one line for each file: the name, a tab and the size in bytes.
    const TCliRun run = RunCli({"tnef", KCorpus + "verdammelt_tnef/datafiles/two-files.tnef", dest.path() + '/'});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "AUTHORS\t244\nREADME\t893\n");

    QTemporaryDir destJson;
    // The destination is given without its closing slash this time, and the command must accept
    // both forms.
    const TCliRun json =
        RunCli({"tnef", "--json", KCorpus + "koodaamo_tnefparse/umlaut.tnef", destJson.path()});
    EXPECT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonArray files = QJsonDocument::fromJson(json.out.toUtf8()).object().value("files").toArray();
    QStringList names;
    for (const auto& f : files) names << f.toObject().value("name").toString();
    EXPECT_EQ(names, (QStringList{"RtfCompressed.dat", "TBZ PARIV GmbH.jpg", Umlaut, "image003.jpg"}));
    // Index 2 is the file with the umlauts, so its size is looked up beside a name that is not
    // ASCII.
    EXPECT_EQ(files.at(2).toObject().value("size").toInt(), 14);
}

TEST(TnefCli, FailureListsWhatWasWrittenAndPrintsTheDecoderText)
{
    QTemporaryDir dest;
    // The same stream as the first row of the corpus table, so the error and the three files must
    // agree with that row.
    const TCliRun run = RunCli({"tnef", KCorpus + "KDE_ktnef/mapi_attach_data_obj.tnef", dest.path() + '/'});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Invalid checksum\n");
    const QStringList kept{"RtfCompressed.dat", "Untitled.dat", "VIA_Nytt_1402.doc"};
    EXPECT_EQ(FolderFiles(dest.path()).keys(), kept);
    // The list of files goes to standard output even though the run failed, and the error text
    // goes alone to standard error.
    EXPECT_EQ(run.out.count('\n'), 3);
    EXPECT_TRUE(run.out.contains("VIA_Nytt_1402.doc\t61952\n"));

    // Trailing bytes after the last attachment: every attachment is there and
    // named, the JSON document lists them beside the error, the exit is 1.
    QTemporaryDir destJson;
    const TCliRun json = RunCli(
        {"tnef", "--json", KCorpus + "apache_poi/bug52400-winmail-with-attachments.dat", destJson.path()});
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_EQ(json.err, "Invalid attribute level\n");
    const QJsonObject doc = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // With --json the error stands in the document as well as on standard error, so a caller can
    // read either.
    EXPECT_EQ(doc.value("error").toString(), "Invalid attribute level");
    QStringList names;
    for (const auto& f : doc.value("files").toArray()) names << f.toObject().value("name").toString();
    EXPECT_EQ(names, (QStringList{"Body.html", "Duke_Wave.png", "scion_tc_2007_maintenanceguide.pdf"}));

    // The destination still holds the files of the first run. The empty output shows that they are
    // not listed when the input cannot be read.
    const TCliRun missing = RunCli({"tnef", KCorpus + "nowhere.tnef", dest.path() + '/'});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_FALSE(missing.err.isEmpty());
    EXPECT_TRUE(missing.out.isEmpty());
    // The folder "none" does not exist, and the command must report that as a failure.
    const TCliRun noFolder = RunCli({"tnef", KCorpus + "verdammelt_tnef/datafiles/one-file.tnef", dest.path() + "/none/"});
    EXPECT_NE(noFolder.exitCode, 0);
}

TEST(TnefCli, TheSettingsCapTheFilesOfAStream)
{
    QTemporaryDir work, dest;
    // The settings are read from quillbox.ini in the working folder, which is why this test cannot
    // go through RunCli.
    QFile ini(work.filePath("quillbox.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Condition]\r\nTnefMaxFiles = 2\r\n");
    // Closing writes the buffered text to disk, which must happen before the program starts and
    // reads the file.
    ini.close();
    QProcess cli;
    cli.start(QStringLiteral(QUILLBOX_BIN_DIR "/quillbox-cli"),
              {"--workdir", work.path(), "tnef", "--json", KCorpus + "apache_poi/quick-winmail.dat", dest.path()});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 1);
    const QJsonObject doc = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
    // The corpus table lists six files for this stream. The cap of 2 stops after the second, and
    // the document names the files that were written as well as the reason.
    EXPECT_EQ(doc.value("files").toArray().size(), 2);
    EXPECT_EQ(doc.value("error").toString(), TnefFileLimitText(2));
    EXPECT_EQ(FolderFiles(dest.path()).size(), 2);
}

// 8-bit names of a stream that names no code page are read in the settings'
// code page, whatever the locale says.
TEST(TnefCli, TheSettingsNameTheCodePageOfEightBitNames)
{
    QTemporaryDir work, dest;
    const QByteArray sjisName = QByteArray::fromHex("8e9197bf") + ".txt"; // 資料.txt
    // The stream has no code page attribute, so the choice falls to the settings. Read as 1252,
    // the four leading bytes of the name would give other characters.
    const QByteArray stream =
        TStream().Attachment("t", "d", TProps().String8(KPidAttachLongFilename, sjisName).Bytes()).Bytes();
    QFile file(work.filePath("sjis.tnef"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(stream);
    file.close();
    QFile ini(work.filePath("quillbox.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Condition]\r\nAnsiCodePage = 932\r\n");
    ini.close();
    QProcess cli;
    // LC_ALL and LANGUAGE can take precedence over LANG, so both are removed to keep the machine's
    // own values from deciding the locale. The rest of the environment is kept.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", "C.UTF-8");
    env.remove("LANGUAGE");
    env.remove("LC_ALL");
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(QUILLBOX_BIN_DIR "/quillbox-cli"),
              {"--workdir", work.path(), "tnef", "--json", file.fileName(), dest.path()});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    // The name is checked on disk and not in the output, so the test covers the name the file was
    // really created with.
    EXPECT_EQ(FolderFiles(dest.path()).keys(), QStringList{QString::fromUtf8("資料.txt")});
}
