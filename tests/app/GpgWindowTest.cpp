// Decryption in the window with the real gpg: an encrypted body is read
// decrypted, an encrypted attachment fills list II and is saved as text,
// and a gpg that hangs does not hold up closing the window.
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

// Runs the window against gpg with mails that the tests encrypt themselves, from opening through
// storing and saving to failure and closing. An encrypted body is decrypted while the message is
// read, whereas an encrypted attachment waits in ListView1 until it is double-clicked or
// DecryptGpg runs; its text then goes to the editor and its attachments to ListView2. The GPGPath
// parameter decides which program is started, so tests change it before the step that should meet
// a missing or hanging gpg. Scripted dialogs supply the answers and record the boxes shown.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Captions(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Builds the two parts of a PGP/MIME message: a version part and the armoured data. The second
// part carries the name encrypted.asc, by which the tests find it in ListView1.
QByteArray PgpMimeMessage(const QByteArray& armoured)
{
    return "Message-Id: <w@x>\nFrom: a@x\nSubject: s\nMIME-Version: 1.0\n"
           "Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; boundary=\"B\"\n\n"
           "--B\nContent-Type: application/pgp-encrypted\n\nVersion: 1\n\n"
           "--B\nContent-Type: application/octet-stream; name=\"encrypted.asc\"\n"
           "Content-Disposition: inline; filename=\"encrypted.asc\"\n\n" +
           armoured + "\n--B--\n";
}

// The keyring is one instance shared by the tests. GPGPath is set after the window has been built,
// so it replaces whatever the start-up chose.
struct GpgWindow : TTestWindow {
    TTestKeyring& keyring = TTestKeyring::instance();
    GpgWindow() { w->FSettings.Params.setValue("GPGPath", TTestKeyring::gpgProgram()); }
};

TEST(GpgWindow, FirstStartTakesTheGpgOnThePath)
{
    // The plain test window is used on purpose, as GpgWindow would overwrite the value under test.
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
    EXPECT_EQ(w.EditorText(), QStringLiteral("読めるテキスト"));
    // The same type has to arrive in the database row below, where it is read back as the text
    // "3".
    EXPECT_EQ(w.FMessage.MDatType, 3);
    EXPECT_EQ(w.statusText(), QStringLiteral("メッセージを表示しました"));
    EXPECT_TRUE(w.command("DBUpdate")->isEnabled());
    // Decrypting must leave no files behind in the window's working folder.
    EXPECT_TRUE(QDir(w.mailDatFolder()).entryList(QDir::Files).isEmpty());

    // "DB更新" stores the decrypted text as the body.
    w.RunDBUpdate();
    QSqlQuery stored(w.Dm_Ldb->connection());
    ASSERT_TRUE(stored.exec("select MailBody, Message_dtype from Message_IdxTbl"));
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.value(0).toString(), QStringLiteral("読めるテキスト"));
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
    // A complete MIME entity is encrypted as a whole, so the decrypted data has to be parsed once
    // more: its text part goes to the editor, its PDF to ListView2.
    const QByteArray inner = "Content-Type: multipart/mixed; boundary=\"N\"\n\n--N\nContent-Type: text/plain\n\n"
                             "decrypted text\n--N\nContent-Type: application/pdf; name=\"r.pdf\"\n"
                             "Content-Transfer-Encoding: base64\n\n" +
                             pdf.toBase64() + "\n--N--\n";
    w.ShowMessageFile(win.write("pgp.eml", PgpMimeMessage(win.keyring.encrypt(inner))));
    ASSERT_TRUE(Captions(w.ListView1).contains("encrypted.asc"));
    w.PageControl1->setCurrentIndex(TFrmQlbx::PageAttach1);
    w.ListView1->findItems("encrypted.asc", Qt::MatchExactly).first()->setSelected(true);
    EXPECT_TRUE(w.command("DecryptGpg")->isEnabled());

    // A double click decrypts.
    emit w.ListView1->itemDoubleClicked(w.ListView1->findItems("encrypted.asc", Qt::MatchExactly).first());
    EXPECT_EQ(w.EditorText(), "decrypted text");
    EXPECT_EQ(Captions(w.ListView2), QStringList{"r.pdf"});
    EXPECT_EQ(w.PageControl1->currentIndex(), TFrmQlbx::PageAttach2);
    EXPECT_EQ(w.statusText(), QStringLiteral("復号完了"));

    // List II saves the decrypted part.
    w.ListView2->item(0)->setSelected(true);
    // The answer has to be in place before the command runs, since the command asks for the path
    // while it executes.
    win.dialogs.pathAnswers = {win.path("r.pdf")};
    w.SavetoDiskExecute();
    // Comparing with the raw bytes shows that the base64 coding was undone on saving.
    EXPECT_EQ(ReadAll(win.path("r.pdf")), pdf);

    // "GnuPG復号して保存" on page 1 saves the decrypted text.
    w.PageControl1->setCurrentIndex(TFrmQlbx::PageAttach1);
    // Decrypting had moved the window to PageAttach2, so the first page and its entry are chosen
    // again.
    w.ListView1->findItems("encrypted.asc", Qt::MatchExactly).first()->setSelected(true);
    win.dialogs.pathAnswers = {win.path("decrypted.txt")};
    w.SaveToDiskDGpgExecute();
    // The saved text ends in a newline, which the editor's copy above does not have.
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
    // Opens through the command rather than ShowMessageFile, because the command's own handling of
    // boxes is part of the order being tested. Each call replaces the scripted file choice.
    auto open = [&](const QString& name, const QByteArray& content) {
        win.dialogs.fileAnswers = {{win.write(name, content)}};
        w.MessageOpenExecute();
    };
    open("inline.eml", "Message-Id: <i@x>\nFrom: a@x\nContent-Type: text/plain\n\n" + win.keyring.encrypt("armoured body\n"));
    EXPECT_EQ(w.EditorText(), "armoured body");

    open("pgp.eml", PgpMimeMessage(win.keyring.encrypt("Content-Type: text/plain\n\nattached text\n")));
    w.PageControl1->setCurrentIndex(TFrmQlbx::PageAttach1);
    w.ListView1->findItems("encrypted.asc", Qt::MatchExactly).first()->setSelected(true);
    w.DecryptGpgExecute();
    EXPECT_EQ(w.EditorText(), "attached text");
    EXPECT_EQ(w.statusText(), QStringLiteral("復号完了"));

    // Opening this one works, as an attachment is not decrypted on reading; the failure comes with
    // the double click.
    open("stranger.eml", PgpMimeMessage(win.keyring.encryptToStranger("not for us\n")));
    // Earlier boxes are dropped, so the last one recorded must stem from this decryption.
    win.dialogs.shown.clear();
    // value(0) gives a null pointer when nothing is found, which the ASSERT can report; first()
    // must not be called on an empty list.
    QListWidgetItem* item = w.ListView1->findItems("encrypted.asc", Qt::MatchExactly).value(0);
    ASSERT_TRUE(item);
    item->setSelected(true);
    emit w.ListView1->itemDoubleClicked(item);
    EXPECT_EQ(w.statusText(), QStringLiteral("復号に失敗しました"));
    ASSERT_FALSE(win.dialogs.shown.isEmpty()) << "the failure is shown in the window's own box";
    EXPECT_EQ(win.dialogs.shown.last().kind, "error");
    EXPECT_TRUE(win.dialogs.shown.last().text.startsWith(QStringLiteral("復号に失敗しました")));

    // The window still reads and decrypts.
    open("again.eml", "Message-Id: <a@x>\nFrom: a@x\nContent-Type: text/plain\n\n" + win.keyring.encrypt("still here\n"));
    EXPECT_EQ(w.EditorText(), "still here");
}

TEST(GpgWindow, ClosingStopsAGpgThatNeverEnds)
{
    GpgWindow win;
    TFrmQlbx& w = *win.w;
    const QString pidFile = win.path("gpg.pid");
    // exec turns the shell into sleep under the same process id. The number written by echo $$ is
    // therefore that of the process that hangs, and ending it leaves no child behind.
    const QString hang = win.write("hanging-gpg", "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 600\n");
    QFile::setPermissions(hang, QFile::permissions(hang) | QFileDevice::ExeUser);
    w.ShowMessageFile(win.write("pgp.eml", PgpMimeMessage(win.keyring.encrypt("x"))));
    w.FSettings.Params.setValue("GPGPath", hang);
    w.PageControl1->setCurrentIndex(TFrmQlbx::PageAttach1);
    w.ListView1->findItems("encrypted.asc", Qt::MatchExactly).first()->setSelected(true);

    // The timer fires while DecryptGpgExecute is waiting, so that wait has to keep handling
    // events. The half second leaves the script time to write its process id.
    QTimer::singleShot(500, &w, [&w] { w.close(); });
    QElapsedTimer waited;
    waited.start();
    w.DecryptGpgExecute();
    EXPECT_LT(waited.elapsed(), 30000) << "the wait ended with the close, not with the watchdog";
    EXPECT_TRUE(w.closed());
    for (const auto& shown : win.dialogs.shown) EXPECT_NE(shown.kind, "error") << "no box while closing";
    const qint64 pid = ReadAll(pidFile).trimmed().toLongLong();
    // A missing or unreadable file gives 0, and kill() with 0 would address the test's own process
    // group, so the check must come before it.
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
    // has waited for still exists in this sense, so gpg must have been collected as well as
    // stopped.
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0) << "the stand-in gpg is no longer running";
    // Closing removes the working folder itself, not just the files in it.
    EXPECT_FALSE(QFileInfo::exists(w.mailDatFolder()));
}

} // namespace
