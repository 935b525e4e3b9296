// Decryption through the real gpg: the armoured body the reader meets, an
// encrypted attachment shown or saved, an encrypted entry of list II, what a
// failure and a hanging gpg leave behind, and the corpus's encrypted mail.
#include "GpgTestSupport.h"

#include "core/Delay.h"
#include "core/ParameterList.h"
#include "core/ScriptedDialogs.h"
#include "message/MailReader.h"
#include "message/gpg/GpgDecryption.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The status text of a finished decryption. Tests look for it in statusLog to tell success from
// failure, since later steps may overwrite the current status.
const QString kDone = QStringLiteral("復号完了");
const QString kCorpus = QStringLiteral(QUILLBOX_CORPUS_DIR "/eml");

// A message with one text part and an encrypted attachment named name.
QByteArray PgpMimeMessage(const QByteArray& armoured, QByteArray name = "encrypted.asc")
{
    // Quotes inside a quoted header parameter need a backslash: a name such as a"b.asc is written
    // as a\"b.asc, or the parameter would end at the inner quote.
    name.replace("\"", "\\\"");
    return "Message-Id: <pgp@x>\nSubject: s\nMIME-Version: 1.0\n"
           "Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; boundary=\"B\"\n\n"
           "--B\nContent-Type: application/pgp-encrypted\nContent-Description: PGP/MIME version identification\n\n"
           "Version: 1\n\n--B\nContent-Type: application/octet-stream; name=\"" +
           name + "\"\nContent-Disposition: inline; filename=\"" + name + "\"\n\n" + armoured + "\n--B--\n";
}

// Fixture joining the reader and the decryption on one message, one view and one dialog script.
// Mail read through readFile() reaches gpg by way of hooks, while attachment tests read first and
// then call gpg themselves on the message just read. The view and the dialogs keep their content
// between reads, so tests clear dialogs.shown where they count boxes again.
class GpgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because making the keyring also creates the QCoreApplication that QProcess
        // relies on and sets GNUPGHOME for the gpg runs that follow.
        keyring = &TTestKeyring::instance();
        ASSERT_TRUE(work.isValid());
        // Puts every parameter in the unset state, so a test sees defaults unless it sets a value;
        // GPGPath is then filled in with the real gpg.
        for (int i = 0; i < params.count(); ++i) params.setValueAt(i, kUnsetMarker);
        params.setValue("GPGPath", TTestKeyring::gpgProgram());
        QDir().mkpath(mailDat());
    }

    QString mailDat() const { return MailDatFolder(work.path()); }
    // Names of the files still in mail_dat. An empty list after a run shows that both the
    // encrypted input and the decrypted output were removed, whatever the outcome.
    QStringList scratchFiles() const { return QDir(mailDat()).entryList(QDir::Files); }

    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = work.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    // Reads with a fresh TMailReader over the fixture's shared message and view, and returns
    // whether the read ran to its end. A false result means it stopped early, for instance for
    // want of a gpg path, which is not the same as a decryption that failed.
    bool readFile(const QString& path)
    {
        message.awk_MessageFile = path;
        TMailReader reader(message, params, view, dialogs, work.path(), &hooks);
        reader.setInterfaceWait(nullptr);
        reader.ReadMailFile(path);
        return reader.completed();
    }
    bool read(const QByteArray& content) { return readFile(write("m.eml", content)); }

    TTestKeyring* keyring = nullptr;
    QTemporaryDir work;
    TCurrentMessage message;
    TParameterList params;
    TRecordingMessageView view;
    // From here each object is built on members declared above it, so the order matters.
    // Destruction runs in reverse: hooks goes before gpg, and gpg before the process slots and
    // views it refers to.
    TRecordingGpgView gpgView{view};
    TScriptedDialogs dialogs;
    TGpgProcessSlots processSlots{dialogs, TerminateState};
    TGpgDecryption gpg{message, params, gpgView, dialogs, processSlots, work.path()};
    TGpgReaderHooks hooks{gpg};
};

TEST_F(GpgTest, ArmouredTextPartIsDecryptedIntoTheTextView)
{
    const QByteArray armoured = keyring->encrypt("こんにちは\nsecond line\n");
    ASSERT_TRUE(armoured.startsWith("-----BEGIN PGP MESSAGE-----"));
    // The content is read from m.eml while MessageFile says opened.eml, so the scratch names
    // checked below show which of the two paths is used.
    message.MessageFile = "/home/u/opened.eml";
    EXPECT_TRUE(read("Message-Id: <a@x>\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=B\n\n"
                     "--B\nContent-Type: text/plain; charset=utf-8\n\n" + armoured +
                     "\n--B\nContent-Type: application/pdf; name=a.pdf\n\nxx\n--B--\n"));
    EXPECT_EQ(view.textLines, (QStringList{QStringLiteral("こんにちは"), "second line"}));
    EXPECT_EQ(message.TextBody, view.textLines);
    // Set although the part calls itself text/plain: the armour in the body decides the kind, not
    // the Content-Type.
    EXPECT_EQ(message.MDatType, MDatPgp);
    EXPECT_FALSE(message.JISFlg);
    EXPECT_EQ(view.captionsI(), QStringList{"a.pdf"}) << "the read goes on after gpg";
    EXPECT_TRUE(gpgView.statusLog.contains(kDone));
    EXPECT_EQ(view.statusText, QStringLiteral("メッセージを表示しました"));
    // The block went to mail_dat under the opened file's name; both files are gone.
    EXPECT_EQ(message.MLItemFileStr, mailDat() + "/opened.eml");
    // The output name is the input name with Dcr_ in front and its extension changed to .txt:
    // opened.eml gives Dcr_opened.txt.
    EXPECT_EQ(message.DcrMLItemFileStr, mailDat() + "/Dcr_opened.txt");
    EXPECT_TRUE(scratchFiles().isEmpty()) << scratchFiles().join(' ').toStdString();
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(GpgTest, JisTextIsReadAsJisAndBareArmourAsAMessageWithoutParts)
{
    // An armour header naming ISO-2022-JP sets JISFlg; the output is read so.
    const QByteArray jis("\x1b$B$3$s$K$A$O\x1b(B\n", 16);
    QByteArray armoured = keyring->encrypt(jis);
    // Armour headers are not encrypted, so the line can be added after encryption without harming
    // the block.
    armoured.replace("-----BEGIN PGP MESSAGE-----\n", "-----BEGIN PGP MESSAGE-----\nCharset: ISO-2022-JP\n");
    EXPECT_TRUE(read("Content-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n\n" + armoured +
                     "\n--B--\n"));
    EXPECT_TRUE(message.JISFlg);
    EXPECT_EQ(view.textLines, QStringList{QStringLiteral("こんにちは")});

    // Bare armour read as a message: its first lines are taken for headers.
    EXPECT_TRUE(read(keyring->encrypt("plain utf-8 ü\n")));
    // The read before this one set JISFlg. The ü comes out right only if the flag was reset, as
    // this armour has no Charset header.
    EXPECT_EQ(view.textLines, QStringList{QStringLiteral("plain utf-8 ü")});
    EXPECT_EQ(message.MDatType, MDatPgp);
    EXPECT_TRUE(scratchFiles().isEmpty());
}

TEST_F(GpgTest, InlineArmourInAPlainMessageIsDecrypted)
{
    // Most mail programs send inline OpenPGP as a plain message whose body
    // holds the armour; it is decrypted like a text part.
    EXPECT_TRUE(read("Message-Id: <i@x>\nContent-Type: text/plain; charset=us-ascii\n\n" +
                     keyring->encrypt("inline secret\n")));
    EXPECT_EQ(view.textLines, QStringList{"inline secret"});
    EXPECT_EQ(message.MDatType, MDatPgp);

    // No file has this path, so the read stops with a box asking for the setting, before gpg is
    // started. The comparison below covers all boxes so far, so it also shows that the first read
    // opened none.
    params.setValue("GPGPath", work.filePath("no-such-gpg"));
    EXPECT_FALSE(read("Content-Type: text/plain\n\n" + keyring->encrypt("x\n")));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("GPG.exeのパス設定をしてください")});
}

TEST_F(GpgTest, EncryptedAttachmentShowsItsTextPartAndListsTheSignature)
{
    // What a mail program encrypts when it also signs: a whole MIME entity rather than bare text.
    // The quoted-printable bytes C3 BC and C3 9F are UTF-8 for ü and ß, so the expected line
    // proves both transfer decoding and charset.
    const QByteArray inner =
        "Content-Type: multipart/signed; micalg=pgp-sha256; protocol=\"application/pgp-signature\"; boundary=\"S\"\n\n"
        "--S\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: quoted-printable\n\n"
        "Gr=C3=BC=C3=9Fe aus dem Test\n--S\nContent-Type: application/pgp-signature; name=\"OpenPGP_signature\"\n"
        "Content-Disposition: attachment; filename=\"OpenPGP_signature\"\n\n"
        "-----BEGIN PGP SIGNATURE-----\n\nAAAA\n-----END PGP SIGNATURE-----\n--S--\n";
    ASSERT_TRUE(read(PgpMimeMessage(keyring->encrypt(inner))));
    ASSERT_TRUE(view.captionsI().contains("encrypted.asc"));
    // Kept for comparison: decrypting an attachment must leave the kind of the message's own body
    // as it was, unlike armour in the body, which changes it to MDatPgp.
    const int kind = message.MDatType;

    EXPECT_EQ(gpg.DecryptGpgA1("encrypted.asc"), TGpgResult::Decrypted);
    EXPECT_EQ(view.textLines, QStringList{QStringLiteral("Grüße aus dem Test")});
    EXPECT_EQ(gpgView.captionsII, QStringList{"OpenPGP_signature"});
    // The signature's name has no extension, so its icon falls back to "dat".
    EXPECT_EQ(gpgView.iconsII, QStringList{"dat"});
    EXPECT_TRUE(view.tabVisible[PageAttachmentsII]);
    EXPECT_EQ(message.AttachmentsII.size(), 1);
    EXPECT_EQ(message.MDatType, kind);
    EXPECT_TRUE(gpgView.commands.value("SavetoDisk"));
    EXPECT_EQ(view.statusText, kDone);
    EXPECT_TRUE(scratchFiles().isEmpty());
    // List II saves out of the decrypted-output parser.
    ASSERT_NE(gpg.OutputPart("OpenPGP_signature"), nullptr);
    EXPECT_EQ(gpg.OutputPart("missing"), nullptr);
}

TEST_F(GpgTest, OutputWithoutPartsGivesItsBase64TextPart)
{
    // A blank line in base64 between two "--=-=" lines; RemoveLF collapses it.
    const QByteArray body = "From: a@x\nSubject: s\n\nintro\n--=-=-=\nContent-Type: text/plain; charset=utf-8\n"
                            "Content-Transfer-Encoding: base64\n\n" +
                            QByteArray("Grüße\r\n\r\nEnde\r\n").toBase64() + "\n--=-=-=--\n";
    ASSERT_TRUE(read(PgpMimeMessage(keyring->encrypt(body))));
    // Set after the read and before the decryption. The decoded text has two line breaks in a row
    // after the first word; with RemoveLF they become one, so two lines are shown instead of three
    // with an empty one between.
    params.setValue("RemoveLF", "1");
    EXPECT_EQ(gpg.DecryptGpgA1("encrypted.asc"), TGpgResult::Decrypted);
    EXPECT_EQ(view.textLines, (QStringList{QStringLiteral("Grüße"), "Ende"}));
    // SetUp left both delimiters unset, so the decryption used the defaults and stored them.
    // "--=-=" is a prefix of the "--=-=-=" line in the body, which is enough for a match.
    EXPECT_EQ(params.value("DLMTDStr1"), "--=-=") << "written when unset";
    EXPECT_EQ(params.value("DLMTDStr2"), "=-=");
    EXPECT_TRUE(gpgView.captionsII.isEmpty());

    // Without a delimiter line the body lines stand as they are.
    ASSERT_TRUE(read(PgpMimeMessage(keyring->encrypt("line one\nline two base64\n"))));
    EXPECT_EQ(gpg.DecryptGpgA1("encrypted.asc"), TGpgResult::Decrypted);
    // The word base64 in the second line starts no decoding, because no delimiter line comes
    // before it. RemoveLF is still on from above and changes nothing here.
    EXPECT_EQ(view.textLines, (QStringList{"line one", "line two base64"}));
}

TEST_F(GpgTest, AttachmentThatIsNotArmouredIsRefused)
{
    ASSERT_TRUE(read(PgpMimeMessage("just text\nmore\n\nafter the blank", "notes.asc")));
    EXPECT_EQ(gpg.DecryptGpgA1("notes.asc"), TGpgResult::NotArmoured);
    // Two boxes in order: first the start of the data, up to its first blank line and joined with
    // CR LF, so the user sees what it was, then the refusal. The text after the blank line is not
    // shown.
    EXPECT_EQ(dialogs.texts(), (QStringList{"just text\r\nmore", QStringLiteral("このデータはGPG暗号化データではありません")}));
    EXPECT_TRUE(scratchFiles().isEmpty()) << "the saved copy is deleted";

    dialogs.shown.clear();
    // A name of this form is answered in the status line alone: the result is Stopped and no box
    // opens.
    EXPECT_EQ(gpg.DecryptGpgA1(QStringLiteral("無題の添付ファイル 1")), TGpgResult::Stopped);
    EXPECT_EQ(view.statusText, QStringLiteral("復号済みです"));
    EXPECT_TRUE(dialogs.shown.isEmpty());

    ASSERT_TRUE(read(PgpMimeMessage(keyring->encrypt("x"))));
    // Taking gpg away after the read is enough: the armour sits in an attachment, so reading the
    // message didn't need gpg, and the path is looked at when the decryption starts.
    params.setValue("GPGPath", kUnsetMarker);
    EXPECT_EQ(gpg.DecryptGpgA1("encrypted.asc"), TGpgResult::NoGpg);
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("GPG.exeのパス設定をしてください"));
}

TEST_F(GpgTest, FailedDecryptionIsReportedWithGpgsOwnWords)
{
    // The block is encrypted to a key whose secret half is in the other home, so gpg runs normally
    // and then fails with its own error, which must reach the box.
    ASSERT_TRUE(read(PgpMimeMessage(keyring->encryptToStranger("for someone else"))));
    EXPECT_EQ(gpg.DecryptGpgA1("encrypted.asc"), TGpgResult::Failed);
    EXPECT_EQ(view.statusText, QStringLiteral("復号に失敗しました"));
    EXPECT_FALSE(gpgView.statusLog.contains(kDone));
    // Exactly one box, so the failure is not reported twice, once by the process handler and once
    // by the caller.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, "error");
    EXPECT_TRUE(dialogs.shown[0].text.contains("No secret key")) << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(view.textLines.isEmpty());
    EXPECT_TRUE(scratchFiles().isEmpty()) << "the input goes also when gpg fails";

    // A GPGPath naming a file that cannot run ends the wait at once.
    dialogs.shown.clear();
    // The helper writes the file without execute permission, so the process can't be started at
    // all.
    params.setValue("GPGPath", write("not-a-program", "text"));
    // The watchdog is set far off on purpose. Running into it would take a minute and give GaveUp,
    // so a Failed result shows that the start error itself ended the wait.
    processSlots.setWatchdogMs(60000);
    ASSERT_TRUE(read(PgpMimeMessage(keyring->encrypt("x"))));
    EXPECT_EQ(gpg.DecryptGpgA1("encrypted.asc"), TGpgResult::Failed);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("gpg を起動できませんでした")));
    EXPECT_TRUE(scratchFiles().isEmpty());
    // The next read decrypts through the reader and needs the real gpg again.
    params.setValue("GPGPath", TTestKeyring::gpgProgram());

    // The same on the reader's road: the read still ends as usual.
    dialogs.shown.clear();
    // A decryption that fails doesn't stop the read: it counts as completed and the hook records
    // the failure. Compare a missing gpg path, which ends the read early.
    EXPECT_TRUE(read("Content-Type: text/plain\n\n" + keyring->encryptToStranger("x")));
    EXPECT_EQ(hooks.failures, 1);
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(scratchFiles().isEmpty());
}

TEST_F(GpgTest, PathsWithBlanksAndQuotesStayOneArgument)
{
    // The arguments are a list and no shell takes part, so quotes and blanks stay in the path as
    // they are and need no escaping.
    EXPECT_EQ(GpgDecryptArguments("/m d/in 'a\".asc", "/m d/Dcr_x.txt"),
              (QStringList{"--output", "/m d/Dcr_x.txt", "--quiet", "--decrypt", "/m d/in 'a\".asc"}));

    // A working folder and an attachment name full of blanks, quotes and a
    // would-be option: gpg still decrypts exactly that file.
    QTemporaryDir odd(QDir::tempPath() + "/q b 'x\" $(touch y)-XXXXXX");
    // The folder name holds both kinds of quote and a command substitution. If the path ever went
    // through a shell, it would be split or the touch would run.
    ASSERT_TRUE(odd.isValid());
    // A second decryption with its own working folder, sharing the fixture's message, views and
    // process slots. The reader beside it gets no hooks, as the attachment is decrypted by the
    // direct call below.
    TGpgDecryption oddGpg(message, params, gpgView, dialogs, processSlots, odd.path());
    TMailReader reader(message, params, view, dialogs, odd.path(), nullptr);
    reader.setInterfaceWait(nullptr);
    // Begins like a gpg option. In the argument list it is preceded by the folder path, so gpg
    // can't take it for one.
    const QString name = "--output x; \"it's\" a $HOME.asc";
    message.awk_MessageFile = write("odd.eml", PgpMimeMessage(keyring->encrypt("odd path ok\n"), name.toUtf8()));
    reader.ReadMailFile(message.awk_MessageFile);
    // The caption is also the key for DecryptGpgA1, so the name must survive the header quoting
    // unchanged before the decryption can find the part.
    ASSERT_EQ(view.captionsI().last(), name);
    EXPECT_EQ(oddGpg.DecryptGpgA1(name), TGpgResult::Decrypted);
    EXPECT_EQ(view.textLines, QStringList{"odd path ok"});
    // The scratch file must lie directly in mail_dat: nothing in the attachment name may lead to
    // another folder.
    EXPECT_EQ(QFileInfo(message.MLItemFileStr).absolutePath(), QFileInfo(MailDatFolder(odd.path())).absoluteFilePath());
    EXPECT_TRUE(QDir(MailDatFolder(odd.path())).entryList(QDir::Files).isEmpty());
}

TEST_F(GpgTest, HangingGpgIsGivenUpByTheWatchdogAndStoppedAtTheEnd)
{
    // A stand-in for a gpg whose agent never shows its prompt.
    const QString hang = write("hanging-gpg", "#!/bin/sh\nexec sleep 600\n");
    // write() creates a plain file, so it has to be made executable before it can act as gpg. The
    // script uses exec, which puts sleep in the shell's own process; stopping that process leaves
    // no child behind.
    QFile::setPermissions(hang, QFile::permissions(hang) | QFileDevice::ExeUser);
    params.setValue("GPGPath", hang);
    processSlots.setWatchdogMs(300);
    // encrypt() finds gpg by itself and ignores GPGPath, so the message can still be made while
    // the parameter names the hanging script.
    ASSERT_TRUE(read(PgpMimeMessage(keyring->encrypt("x"))));

    EXPECT_EQ(gpg.DecryptGpgA1("encrypted.asc"), TGpgResult::GaveUp);
    EXPECT_EQ(dialogs.texts(), QStringList{kGpgWatchdogText});
    // The flag was handed to the process slots by the fixture and is set when the watchdog gives
    // up.
    EXPECT_TRUE(TerminateState);
    EXPECT_FALSE(gpgView.statusLog.contains(kDone));
    EXPECT_EQ(processSlots.runningCount(), 1) << "the watchdog does not stop gpg";

    // Closing stops it; its handler still cleans up, without a box.
    processSlots.stopAll();
    EXPECT_EQ(dialogs.texts(), QStringList{kGpgWatchdogText});
    EXPECT_EQ(processSlots.runningCount(), 0);
    EXPECT_TRUE(scratchFiles().isEmpty());
    EXPECT_FALSE(gpgView.statusLog.contains(kDone));
}

TEST_F(GpgTest, LateGpgFillsItsOwnMessageOnly)
{
    // A gpg that answers only after the watchdog gave up on it.
    const QString slow = write("slow-gpg", "#!/bin/sh\nsleep 1\nexec '" + TTestKeyring::gpgProgram().toUtf8() + "' \"$@\"\n");
    // The script sleeps for one second and then becomes the real gpg with the same arguments. With
    // the watchdog at 200 ms the call returns well before the answer, and the answer still comes.
    QFile::setPermissions(slow, QFile::permissions(slow) | QFileDevice::ExeUser);
    params.setValue("GPGPath", slow);
    processSlots.setWatchdogMs(200);
    // Polls for at most 1000 rounds of 10 ms, about ten seconds, until the process has left its
    // slot. An ASSERT inside a lambda leaves just the lambda, so the test goes on to its own
    // checks after a failure.
    const auto waitForGpg = [this] {
        for (int i = 0; i < 1000 && processSlots.runningCount() > 0; ++i) Delay(10);
        ASSERT_EQ(processSlots.runningCount(), 0);
    };

    // Still the same message: its text arrives late.
    ASSERT_TRUE(read(PgpMimeMessage(keyring->encrypt("late text\n"))));
    EXPECT_EQ(gpg.DecryptGpgA1("encrypted.asc"), TGpgResult::GaveUp);
    // Nothing may be shown yet: the call has returned, but gpg is still asleep.
    EXPECT_TRUE(view.textLines.isEmpty());
    waitForGpg();
    EXPECT_EQ(view.textLines, QStringList{"late text"});
    EXPECT_EQ(view.statusText, kDone);

    // Another message read meanwhile keeps its own text and list II.
    ASSERT_TRUE(read(PgpMimeMessage(keyring->encrypt("first message\n"))));
    EXPECT_EQ(gpg.DecryptGpgA1("encrypted.asc"), TGpgResult::GaveUp);
    // Read while gpg is still working for the first message. When the output arrives, its message
    // is no longer the one shown, so the text must be dropped while its files are still removed.
    ASSERT_TRUE(read("Message-Id: <b@x>\nContent-Type: text/plain\n\nsecond message\n"));
    waitForGpg();
    EXPECT_EQ(view.textLines, QStringList{"second message"});
    EXPECT_EQ(message.TextBody, QStringList{"second message"});
    EXPECT_TRUE(scratchFiles().isEmpty());
}

TEST_F(GpgTest, DecryptedTextIsSavedFromListIAndListII)
{
    // The output holds a text part and a second encrypted file.
    const QByteArray nested = keyring->encrypt("inner secret\n");
    const QByteArray inner = "Content-Type: multipart/mixed; boundary=\"N\"\n\n--N\nContent-Type: text/plain\n\n"
                             "outer text\n--N\nContent-Type: application/octet-stream; name=\"inner.asc\"\n"
                             "Content-Disposition: attachment; filename=\"inner.asc\"\n\n" +
                             nested + "\n--N--\n";
    ASSERT_TRUE(read(PgpMimeMessage(keyring->encrypt(inner), "report.asc")));

    // The answer waits for the save dialog and has no extension, so the file must appear as
    // saved1.txt.
    dialogs.pathAnswers << work.filePath("saved1");
    EXPECT_EQ(gpg.SaveToDiskD1Gpg("report.asc", work.path()), TGpgResult::Decrypted);
    EXPECT_EQ(dialogs.shown.last().kind, "saveFile");
    QFile saved1(work.filePath("saved1.txt"));
    ASSERT_TRUE(saved1.open(QIODevice::ReadOnly)) << "the default extension is txt";
    EXPECT_EQ(saved1.readAll(), "outer text\n");
    // Saving also fills list II, just as showing the attachment does.
    EXPECT_EQ(gpgView.captionsII, QStringList{"inner.asc"});

    dialogs.pathAnswers << work.filePath("saved2.txt");
    EXPECT_EQ(gpg.SaveToDiskD2Gpg("inner.asc", work.path()), TGpgResult::Decrypted);
    QFile saved2(work.filePath("saved2.txt"));
    ASSERT_TRUE(saved2.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved2.readAll(), "inner secret\n");
    EXPECT_NE(gpg.OutputPart("inner.asc"), nullptr) << "list II still saves out of its own output";
    EXPECT_TRUE(scratchFiles().isEmpty());

    // The name doesn't look like an encrypted file, so the call stops with a message before any
    // gpg run.
    EXPECT_EQ(gpg.SaveToDiskD2Gpg("picture.png", work.path()), TGpgResult::Stopped);
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("暗号化ファイルではありません"));
    // A failed decryption offers no empty file to save.
    ASSERT_TRUE(read(PgpMimeMessage(keyring->encryptToStranger("x"), "other.asc")));
    // The count may rise by one only, for the error box. A save dialog offered after the failure
    // would raise it by two.
    const int dialogsBefore = dialogs.shown.size();
    EXPECT_EQ(gpg.SaveToDiskD1Gpg("other.asc", work.path()), TGpgResult::Failed);
    EXPECT_EQ(dialogs.shown.size(), dialogsBefore + 1);
    EXPECT_EQ(dialogs.shown.last().kind, "error");
}

TEST_F(GpgTest, CorpusEncryptedMailDecrypts)
{
    struct Case {
        const char* file;
        const char* text;     // in the decrypted text
        const char* listII;   // an entry of list II, or empty
    };
    // Real mail encrypted to the corpus keys, which the keyring imports with their pass phrases
    // already given to the agent, so no prompt can block the run. An empty text or listII means
    // that this point is not checked for the file.
    const Case attachments[] = {
        {"mozilla_releases-comm-central/openpgp/unsigned-encrypted-to-0xf231550c4f47e38e-from-0xfbfcc82a015e7330.eml",
         "Sundays are nothing without callaloo.", ""},
        {"mozilla_releases-comm-central/openpgp/signed-by-0xfbfcc82a015e7330-encrypted-to-0xf231550c4f47e38e.eml",
         "Sundays are nothing without callaloo.", "OpenPGP_signature"},
        {"mozilla_releases-comm-central/openpgp/alice-broken-exchange.eml", "Test message", ""},
        {"tallinn1960_enough_mail_app/pgp-mime-enc-sign-attach.eml", "",
         "Bildschirmfoto 2021-07-13 um 22.27.08.png"},
    };
    for (const Case& c : attachments) {
        SCOPED_TRACE(c.file);
        // The boxes of the case before would otherwise show up in this one's failure message.
        dialogs.shown.clear();
        ASSERT_TRUE(readFile(kCorpus + "/" + c.file));
        ASSERT_TRUE(view.captionsI().contains("encrypted.asc"));
        EXPECT_EQ(gpg.DecryptGpgA1("encrypted.asc"), TGpgResult::Decrypted) << dialogs.texts().join('\n').toStdString();
        // Tests the first character: an empty string starts with the terminating zero, which skips
        // the check.
        if (*c.text) EXPECT_TRUE(view.textLines.join('\n').contains(c.text)) << view.textLines.join('\n').toStdString();
        if (*c.listII) EXPECT_TRUE(gpgView.captionsII.contains(c.listII)) << gpgView.captionsII.join(',').toStdString();
    }
    // The inline block between plain text, through the reader.
    ASSERT_TRUE(readFile(kCorpus + "/mozilla_releases-comm-central/openpgp/partial-encrypt-for-alice-plaintext.eml"));
    EXPECT_EQ(message.MDatType, MDatPgp);
    EXPECT_TRUE(view.textLines.join('\n').contains("lucky melody")) << view.textLines.join('\n').toStdString();
    EXPECT_TRUE(scratchFiles().isEmpty());
}

TEST(DecryptedOutputText, ExtractBase64TextPart)
{
    // Ten bytes, so 16 base64 characters, which the body below splits into two lines of eight. The
    // blank lines are of both kinds, CR LF CR LF and CR LF LF.
    const QByteArray encoded = QByteArray("A\r\n\r\nB\r\n\nC").toBase64();
    // Lines stand before the first delimiter and after the last, and neither may appear in the
    // result.
    const QStringList body{"intro", "--=-=-=", "Content-Transfer-Encoding: base64", "",
                           QString::fromLatin1(encoded.left(8)), QString::fromLatin1(encoded.mid(8)), "--=-=-=--",
                           "tail"};
    struct Case {
        QStringList lines;
        QString delimiter;
        bool removeLF;
        QStringList expected;
    };
    // Decoded text comes back as a single string with its line breaks inside, while undecoded
    // lines come back one by one. With removeLF both kinds of blank line shrink to one CR LF. In
    // the last case w6k= is the bytes C3 A9, which is é in UTF-8. An upper-case BASE64 isn't
    // recognised, so QQ== stays as written.
    const Case cases[] = {
        {body, "--=-=", false, {"A\r\n\r\nB\r\n\nC"}},
        {body, "--=-=", true, {"A\r\nB\r\nC"}},
        // The delimiter is found without regard to case; "base64" only as written.
        {body, "--=-=-=", true, {"A\r\nB\r\nC"}},
        {{"--X", "Content-Transfer-Encoding: BASE64", "", "QQ==", "--X"}, "--x", false,
         {"--X", "Content-Transfer-Encoding: BASE64", "", "QQ==", "--X"}},
        // No delimiter line: the body lines as they are.
        {{"a", "base64 b"}, "--=-=", true, {"a", "base64 b"}},
        // One delimiter line: everything after it counts.
        {{"--=-=", "base64", "", "w6k=", ""}, "--=-=", false, {QStringLiteral("é")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractBase64TextPart(c.lines, c.delimiter, c.removeLF), c.expected) << c.lines.join('|').toStdString();
}

TEST(DecryptedOutputText, DelimiterAndFileNames)
{
    // A boundary on the line after the multipart header wins over the default: "--" is put before
    // =-=ab=-=, as delimiter lines in the body have it. Where the next line has no boundary, the
    // given default is returned.
    EXPECT_EQ(OutputDelimiter({"x", "Content-Type: multipart/alternative;", "  boundary=\"=-=ab=-=\"", "y"}, "--=-="),
              "--=-=ab=-=");
    EXPECT_EQ(OutputDelimiter({"Content-Type: multipart/alternative;", "charset=x"}, "--=-="), "--=-=");
    EXPECT_EQ(ChangeFileExt("report.asc", ".txt"), "report.txt");
    EXPECT_EQ(ChangeFileExt("report", ".txt"), "report.txt");
    // The dot belongs to the folder name and not to the file, so the extension is added and the
    // folder stays as it is.
    EXPECT_EQ(ChangeFileExt("a.b/c", ".txt"), "a.b/c.txt");
}

} // namespace
