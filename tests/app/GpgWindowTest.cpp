// Decryption in the window with the real gpg: an encrypted body is read
// decrypted, an encrypted attachment fills list II and is saved as text,
// and a gpg that hangs does not hold up closing the window.
// Before Qt: the compound-file headers use the word "signals".
#include "../message/MsgFixture.h"
#include "../message/GpgTestSupport.h"
#include "WindowTestSupport.h"
#include "store/DmLdb.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Gives the bytes of a file, or nothing when it cannot be opened, so a save that wrote no file
// fails the comparison that follows. The tests encrypt texts with a shared test keyring, wrap them
// as inline text, as a PGP/MIME attachment or in an Outlook item, and open them in the window.
// Then they select an entry in list I, run a decryption command and compare the body, list II and
// the saved files. Scripted answers stand in for the dialogs, so they are set before the command
// that asks.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The entries in their order in the list, so a comparison with a QStringList also catches extra or
// doubled ones.
QStringList Captions(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Builds the two-part PGP/MIME form: a part with the version line, then the armoured data. The
// second part carries a file name, and it is under this name, "encrypted.asc", that the tests find
// it in list I.
QByteArray PgpMimeMessage(const QByteArray& armoured)
{
    return "Message-Id: <w@x>\nFrom: a@x\nSubject: s\nMIME-Version: 1.0\n"
           "Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; boundary=\"B\"\n\n"
           "--B\nContent-Type: application/pgp-encrypted\n\nVersion: 1\n\n"
           "--B\nContent-Type: application/octet-stream; name=\"encrypted.asc\"\n"
           "Content-Disposition: inline; filename=\"encrypted.asc\"\n\n" +
           armoured + "\n--B--\n";
}

// A window whose GPGPath points to the gpg of the test keyring. The keyring is one shared instance
// held by reference, so tests use the same keys; a test that needs another program replaces
// GPGPath after construction.
struct GpgWindow : TTestWindow {
    TTestKeyring& keyring = TTestKeyring::instance();
    GpgWindow() { w->FSettings.Params.setValue("GPGPath", TTestKeyring::gpgProgram()); }
};

TEST(GpgWindow, FirstStartTakesTheGpgOnThePath)
{
    // The plain test window, because GpgWindow would overwrite the very setting that is checked
    // here.
    TTestWindow win;
    EXPECT_EQ(win.w->FSettings.Params.value("GPGPath"), QStandardPaths::findExecutable("gpg"));
}

TEST(GpgWindow, EncryptedBodyIsShownDecrypted)
{
    GpgWindow win;
    TFrmQlbx& w = *win.w;
    w.ShowMessageFile(win.write("inline.eml", "Message-Id: <i@x>\nDate: Mon, 02 Jan 2023 12:34:56 +0900\n"
                                              "From: a@x\nContent-Type: text/plain\n\n" +
                                                  win.keyring.encrypt("読めるテキスト\n")));
    // The text was encrypted with a line end after it; the view gives it back without one.
    EXPECT_EQ(w.viewer().text(), QStringLiteral("読めるテキスト"));
    EXPECT_EQ(w.FMessage.MDatType, 3);
    EXPECT_EQ(w.statusText(), QStringLiteral("メッセージを表示しました"));
    EXPECT_TRUE(w.command("DBUpdate")->isEnabled());
    // The read may leave no file in the mail data folder, or decrypted text would stay behind on
    // disk.
    EXPECT_TRUE(QDir(w.mailDatFolder()).entryList(QDir::Files).isEmpty());

    // "DB更新" stores the decrypted text as the body.
    w.RunDBUpdate();
    QSqlQuery stored(w.Dm_Ldb->connection());
    ASSERT_TRUE(stored.exec("select MailBody, Message_dtype from Message_IdxTbl"));
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.value(0).toString(), QStringLiteral("読めるテキスト"));
    // The stored type is the same 3 that the message in memory carried after the read.
    EXPECT_EQ(stored.value(1).toString(), "3");

    // gpg gone from where GPGPath points: a message, and the read stops.
    w.FSettings.Params.setValue("GPGPath", win.path("gone/gpg"));
    w.ShowMessageFile(win.write("again.eml", "Content-Type: text/plain\n\n" + win.keyring.encrypt("x\n")));
    EXPECT_EQ(win.dialogs.texts().last(), QStringLiteral("GPG.exeのパス設定をしてください"));
}

TEST(GpgWindow, EncryptedAttachmentFillsListIIAndSavesAsText)
{
    GpgWindow win;
    TFrmQlbx& w = *win.w;
    const QByteArray pdf = "%PDF-1.4 decrypted attachment";
    // What gpg gives back is itself a MIME message: its text part goes to the body view, and its
    // PDF part becomes the entry in list II.
    const QByteArray inner = "Content-Type: multipart/mixed; boundary=\"N\"\n\n--N\nContent-Type: text/plain\n\n"
                             "decrypted text\n--N\nContent-Type: application/pdf; name=\"r.pdf\"\n"
                             "Content-Transfer-Encoding: base64\n\n" +
                             pdf.toBase64() + "\n--N--\n";
    w.ShowMessageFile(win.write("pgp.eml", PgpMimeMessage(win.keyring.encrypt(inner))));
    ASSERT_TRUE(Captions(w.viewer().attachmentList(1)).contains("encrypted.asc"));
    // The page comes to the front and the entry is selected before the command's state is read, as
    // a user would do it.
    w.PageControl1->setCurrentIndex(TFrmQlbx::PageAttach1);
    w.viewer().attachmentList(1)->findItems("encrypted.asc", Qt::MatchExactly).first()->setSelected(true);
    EXPECT_TRUE(w.command("DecryptGpg")->isEnabled());

    // A double click decrypts.
    emit w.viewer().attachmentList(1)->itemDoubleClicked(w.viewer().attachmentList(1)->findItems("encrypted.asc", Qt::MatchExactly).first());
    EXPECT_EQ(w.viewer().text(), "decrypted text");
    // List II holds the PDF alone; the text part is shown as the body and gets no entry.
    EXPECT_EQ(Captions(w.viewer().attachmentList(2)), QStringList{"r.pdf"});
    EXPECT_EQ(w.PageControl1->currentIndex(), TFrmQlbx::PageAttach2);
    EXPECT_EQ(w.statusText(), QStringLiteral("復号完了"));

    // List II saves the decrypted part.
    w.viewer().attachmentList(2)->item(0)->setSelected(true);
    win.dialogs.pathAnswers = {win.path("r.pdf")};
    w.SavetoDiskExecute();
    // Compared byte for byte, so encryption, decryption and the base64 coding of the inner part
    // must together give back the original data.
    EXPECT_EQ(ReadAll(win.path("r.pdf")), pdf);

    // "GnuPG復号して保存" on page 1 saves the decrypted text.
    w.PageControl1->setCurrentIndex(TFrmQlbx::PageAttach1);
    // The page was switched to list II by the decryption, so page 1 and its entry are chosen again
    // before the next command.
    w.viewer().attachmentList(1)->findItems("encrypted.asc", Qt::MatchExactly).first()->setSelected(true);
    win.dialogs.pathAnswers = {win.path("decrypted.txt")};
    w.SaveToDiskDGpgExecute();
    // The saved text ends with a line end, while the view above showed the same text without one.
    EXPECT_EQ(ReadAll(win.path("decrypted.txt")), "decrypted text\n");
    EXPECT_TRUE(QDir(w.mailDatFolder()).entryList(QDir::Files).isEmpty());
}

// The order that crashed: the first decryption ran while "メールを開く"
// routed the window's boxes to its own report, and the decryption kept that
// report, which was gone when a later failure had to say so.
TEST(GpgWindow, AFailureAfterSuccessesIsReportedInAWindowThatGoesOn)
{
    GpgWindow win;
    TFrmQlbx& w = *win.w;
    for (int i = 0; i < 8; ++i) win.dialogs.answers << Dialogs::Answer::No;  // nothing registered
    // Opens through the menu command and not through ShowMessageFile, because it is the command
    // that reroutes the boxes. The doubled braces give one answer for the file dialog, a list with
    // a single file.
    auto open = [&](const QString& name, const QByteArray& content) {
        win.dialogs.fileAnswers = {{win.write(name, content)}};
        w.MessageOpenExecute();
    };
    open("inline.eml", "Message-Id: <i@x>\nFrom: a@x\nContent-Type: text/plain\n\n" + win.keyring.encrypt("armoured body\n"));
    EXPECT_EQ(w.viewer().text(), "armoured body");

    open("pgp.eml", PgpMimeMessage(win.keyring.encrypt("Content-Type: text/plain\n\nattached text\n")));
    w.PageControl1->setCurrentIndex(TFrmQlbx::PageAttach1);
    w.viewer().attachmentList(1)->findItems("encrypted.asc", Qt::MatchExactly).first()->setSelected(true);
    // A second success, this time on an attachment and after the opening has returned, so the
    // failure below comes after both ways of decrypting.
    w.DecryptGpgExecute();
    EXPECT_EQ(w.viewer().text(), "attached text");
    EXPECT_EQ(w.statusText(), QStringLiteral("復号完了"));

    open("stranger.eml", PgpMimeMessage(win.keyring.encryptToStranger("not for us\n")));
    // Emptied here, so that the checks below see just the boxes of the failed decryption and none
    // from the opening.
    win.dialogs.shown.clear();
    // value(0) gives a null pointer for an empty result, where first() would need an entry to be
    // there. The assertion then stops the test before the pointer is used.
    QListWidgetItem* item = w.viewer().attachmentList(1)->findItems("encrypted.asc", Qt::MatchExactly).value(0);
    ASSERT_TRUE(item);
    item->setSelected(true);
    emit w.viewer().attachmentList(1)->itemDoubleClicked(item);
    EXPECT_EQ(w.statusText(), QStringLiteral("復号に失敗しました"));
    ASSERT_FALSE(win.dialogs.shown.isEmpty()) << "the failure is shown in the window's own box";
    EXPECT_EQ(win.dialogs.shown.last().kind, "error");
    EXPECT_TRUE(win.dialogs.shown.last().text.startsWith(QStringLiteral("復号に失敗しました")));

    // The window still reads and decrypts.
    open("again.eml", "Message-Id: <a@x>\nFrom: a@x\nContent-Type: text/plain\n\n" + win.keyring.encrypt("still here\n"));
    EXPECT_EQ(w.viewer().text(), "still here");
}

TEST(GpgWindow, ClosingStopsAGpgThatNeverEnds)
{
    GpgWindow win;
    TFrmQlbx& w = *win.w;
    const QString pidFile = win.path("gpg.pid");
    // The script writes down its own process id and then becomes sleep by exec, which keeps that
    // id. The number in the file therefore names the process that hangs, not a shell that waits
    // for it.
    const QString hang = win.write("hanging-gpg", "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 600\n");
    // The script has to be executable for its owner, or it could not be started in place of gpg.
    QFile::setPermissions(hang, QFile::permissions(hang) | QFileDevice::ExeUser);
    w.ShowMessageFile(win.write("pgp.eml", PgpMimeMessage(win.keyring.encrypt("x"))));
    // Set after the message was encrypted and shown, so it is the decryption command below that
    // meets the hanging program.
    w.FSettings.Params.setValue("GPGPath", hang);
    w.PageControl1->setCurrentIndex(TFrmQlbx::PageAttach1);
    w.viewer().attachmentList(1)->findItems("encrypted.asc", Qt::MatchExactly).first()->setSelected(true);

    // The timer is started before the blocking call and fires while that call waits, which works
    // because the wait handles events. Half a second leaves the script time to write its process
    // id.
    QTimer::singleShot(500, &w, [&w] { w.close(); });
    QElapsedTimer waited;
    waited.start();
    w.DecryptGpgExecute();
    // The script would sleep for 600 seconds, so coming back within 30 means that something ended
    // the wait early.
    EXPECT_LT(waited.elapsed(), 30000) << "the wait ended with the close, not with the watchdog";
    EXPECT_TRUE(w.closed());
    for (const auto& shown : win.dialogs.shown) EXPECT_NE(shown.kind, "error") << "no box while closing";
    // echo adds a line end, which is trimmed off. A missing or empty file gives 0 here.
    const qint64 pid = ReadAll(pidFile).trimmed().toLongLong();
    // Needed before the call below: for kill() a process id of 0 stands for the test's own process
    // group, so the check would look at the wrong processes.
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and just asks whether the process exists, so a result other than 0
    // means it is gone.
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0) << "the stand-in gpg is no longer running";
    // After the close the folder itself must be gone, not merely be empty as after a decryption.
    EXPECT_FALSE(QFileInfo::exists(w.mailDatFolder()));
}

} // namespace

// List II serves each entry from what filled it: after a decryption that
// listed "quick.pdf", a winmail.dat's own "quick.pdf" is saved from the
// TNEF attachment, not from the earlier message's decrypted part.
TEST(GpgWindow, AListIIEntryIsSavedFromTheFileItCameFrom)
{
    GpgWindow win;
    TFrmQlbx& w = *win.w;
    // Its attachment has the same name as the one in the TNEF file but other content, so a mix-up
    // shows in the saved bytes.
    const QByteArray decryptedPdf = "%PDF-1.4 not the TNEF one";
    const QByteArray inner = "Content-Type: multipart/mixed; boundary=\"N\"\n\n--N\nContent-Type: text/plain\n\n"
                             "decrypted text\n--N\nContent-Type: application/pdf; name=\"quick.pdf\"\n"
                             "Content-Transfer-Encoding: base64\n\n" +
                             decryptedPdf.toBase64() + "\n--N--\n";
    w.ShowMessageFile(win.write("pgp.eml", PgpMimeMessage(win.keyring.encrypt(inner))));
    w.PageControl1->setCurrentIndex(TFrmQlbx::PageAttach1);
    w.viewer().attachmentList(1)->findItems("encrypted.asc", Qt::MatchExactly).first()->setSelected(true);
    w.DecryptGpgA1Execute();
    // The earlier "quick.pdf" has to be in list II first, or the second message would have nothing
    // to be confused with.
    ASSERT_EQ(Captions(w.viewer().attachmentList(2)), QStringList{"quick.pdf"});

    const QByteArray tnef = ReadAll(QUILLBOX_CORPUS_DIR "/tnef/apache_poi/quick-winmail.dat");
    // ReadAll gives nothing for a missing file, so this stops the test before a message with an
    // empty attachment is built.
    ASSERT_FALSE(tnef.isEmpty());
    w.ShowMessageFile(win.write("tnef.eml", "Message-Id: <t@x>\nDate: Mon, 02 Jan 2023 12:34:56 +0900\nFrom: a@x\n"
                                            "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
                                            "--B\nContent-Type: text/plain\n\nsee attached\n"
                                            "--B\nContent-Type: application/ms-tnef; name=\"winmail.dat\"\n"
                                            "Content-Transfer-Encoding: base64\n\n" +
                                                tnef.toBase64() + "\n--B--\n"));
    const QList<QListWidgetItem*> pdf = w.viewer().attachmentList(2)->findItems("quick.pdf", Qt::MatchExactly);
    // Exactly one: the second message replaces the entry of the first instead of adding another of
    // the same name.
    ASSERT_EQ(pdf.size(), 1);
    pdf.first()->setSelected(true);
    w.PageControl1->setCurrentIndex(TFrmQlbx::PageAttach2);
    win.dialogs.pathAnswers = {win.path("saved.pdf")};
    w.SavetoDiskExecute();
    const QByteArray saved = ReadAll(win.path("saved.pdf"));
    // The decrypted attachment is just 25 bytes long, so the size alone already tells the two
    // files apart.
    EXPECT_EQ(saved.size(), 18638);
    EXPECT_NE(saved, decryptedPdf);
}

// The OpenPGP commands on an attachment of an Outlook item find it: the
// item's own attachment is written for gpg. (An attachment whose extension
// property says ".asc" is not listed at all; this one names only its file.)
TEST(GpgWindow, AnEncryptedAttachmentOfAnOutlookItemIsDecrypted)
{
    GpgWindow win;
    TFrmQlbx& w = *win.w;
    TMsgFixture item;
    TMsgFixture::Unicode(item.message, 0x001A, "IPM.Note");
    TMsgFixture::Unicode(item.message, 0x0037, "encrypted item");
    TMsgFixture::Unicode(item.message, 0x1000, "see the attachment");
    TMsgFixture::TObject asc;
    TMsgFixture::Unicode(asc, 0x3001, "secret.asc");
    TMsgFixture::Unicode(asc, 0x3707, "secret.asc");
    // The armoured data goes in as binary content, just as keyring.encrypt returns it.
    TMsgFixture::Binary(asc, 0x3701, win.keyring.encrypt("outlook secret\n"));
    item.attachments = {asc};
    const QString path = win.path("item.msg");
    // Comes after the texts and the attachment are in place, as the file is made from what the
    // item holds at this point.
    ASSERT_TRUE(item.write(path));
    win.dialogs.fileAnswers = {{path}};
    w.MessageOpenExecute();
    // A single entry, so item(0) below is certain to be the encrypted attachment.
    ASSERT_EQ(Captions(w.viewer().attachmentList(1)), QStringList{"secret.asc"});
    w.PageControl1->setCurrentIndex(TFrmQlbx::PageAttach1);
    w.viewer().attachmentList(1)->item(0)->setSelected(true);
    w.DecryptGpgA1Execute();
    EXPECT_EQ(w.viewer().text(), "outlook secret");
    // The text of an unexpected error box is printed, which tells why a decryption failed.
    for (const auto& s : win.dialogs.shown) EXPECT_NE(s.kind, "error") << s.text.toStdString();

    // "GnuPG復号して保存" too.
    w.viewer().attachmentList(1)->item(0)->setSelected(true);
    win.dialogs.pathAnswers = {win.path("secret.txt")};
    w.SaveToDiskDGpgExecute();
    // The whole decrypted text, with the line end that the view leaves out.
    EXPECT_EQ(ReadAll(win.path("secret.txt")), "outlook secret\n");
}
