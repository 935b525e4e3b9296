// Attachment lists: icons, command enabling, saving, and TNEF files in list II.
#include "message/AttachmentCommands.h"
#include "message/icons/FileAssociationDetails.h"
#include "WindowTestSupport.h"
#include "message/TnefViewer.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// A file that cannot be opened reads as empty, so a missing file shows up in the caller's size or
// content check, not here.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One part for WriteMessage. The type goes into the header as it stands; the data is raw and is
// encoded only when written.
struct Attachment {
    QString name;  // empty: no file name
    QString type;
    QByteArray data;
};

// A multipart message with a text body and the given attachments.
QString WriteMessage(const QString& path, const QList<Attachment>& attachments)
{
    // The fixed boundary cannot turn up inside an attachment: base64 has no hyphen, so no encoded
    // line can read "--b1".
    QByteArray m = "From: a@example.jp\r\nTo: b@example.jp\r\nSubject: attachments\r\n"
                   "Message-ID: <att@example.jp>\r\nDate: Mon, 02 Jan 2023 12:34:56 +0900\r\n"
                   "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                   "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nbody\r\n";
    for (const Attachment& a : attachments) {
        m += "--b1\r\nContent-Type: " + a.type.toUtf8() + "\r\nContent-Transfer-Encoding: base64\r\n";
        // Without a name the part still counts as an attachment, but the window has to make up a
        // caption for it.
        m += a.name.isEmpty() ? QByteArray("Content-Disposition: attachment\r\n")
                              : "Content-Disposition: attachment; filename=\"" + a.name.toUtf8() + "\"\r\n";
        // The empty line ends the part's headers. The data follows as one line, however long:
        // 70014 bytes become 93352 characters.
        m += "\r\n" + a.data.toBase64() + "\r\n";
    }
    m += "--b1--\r\n";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(m);
    // The file is closed, and its buffer written out, when f goes out of scope, so the caller can
    // read the path at once.
    return path;
}

// Captions come in row order, so comparing them with a list checks the order as well as the names.
QStringList Captions(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

struct Window : TTestWindow {
    QString file(const QString& name) const { return path(name); }
};

// QUILLBOX_CORPUS_DIR has to expand to a string literal, because it is joined to the path by
// literal concatenation.
const QString kTnef = QUILLBOX_CORPUS_DIR "/tnef/apache_poi/quick-winmail.dat";
} // namespace

TEST(AttachmentIcons, OneIconPerEntryInListOrder)
{
    // A QPixmap needs the application object, so this comes before the first one is made.
    EnsureWindowApp();
    QPixmap fallback(16, 16);
    fallback.fill(Qt::gray);
    TFileAssociationDetails::SetFallbackIcon(QIcon(fallback));
    TFileAssociationDetails store(96);
    for (const char* name : {"a.pdf", "B.DOCX", "c", "d.pdf"}) store.AddFile(name);
    store.AddExtension(" ");
    store.AddExtension(".dat");
    // Six calls leave four entries: "c" has no extension and the blank one is dropped, while the
    // second PDF keeps an entry of its own. Extensions are stored in upper case.
    EXPECT_EQ(store.Extensions(), (QStringList{".PDF", ".DOCX", ".PDF", ".DAT"}));
    store.GetFileIconsAndDescriptions();
    EXPECT_EQ(store.Images().size(), 4);
    EXPECT_EQ(store.Descriptions().size(), 4);
    // Entries 0 and 2 are both .PDF, so they must share a description although each has its own
    // place.
    EXPECT_EQ(store.Descriptions()[0], store.Descriptions()[2]);
    EXPECT_FALSE(store.Images()[1].isNull());
    store.Clear();
    EXPECT_TRUE(store.Extensions().isEmpty());
    EXPECT_EQ(store.Images().size(), 4);  // until the next rebuild
    // The values sit at the steps: 120 still gives 24, 144 is already 32, and 191 and 192 lie on
    // either side of the change to 48.
    const std::pair<int, int> sizes[] = {{96, 24}, {120, 24}, {144, 32}, {191, 32}, {192, 48}};
    for (auto [dpi, px] : sizes) EXPECT_EQ(TFileAssociationDetails::IconSizeForDpi(dpi), px) << dpi;
}

TEST(AttachmentCommands, EnablingFollowsTheSelectedFile)
{
    // For .dat and .bin the file name decides, not the extension: "encrypted.dat" can be
    // decrypted, "x.dat" cannot. Only the .asc row allows both opening and decrypting. The gpg
    // column stands for two commands, decrypting and saving decrypted, which must agree.
    struct Case {
        const char* caption;
        bool openWith, gpg;
    } listI[] = {
        {"report.pgp", false, true}, {"msg.asc", true, true},    {"encrypted.dat", false, true},
        {"x.dat", false, false},     {"a.pdf", true, false},     {"Encrypted Message.bin", false, true},
    };
    for (const Case& c : listI) {
        const TAttachmentCommandState s = SelectionStateI(c.caption);
        EXPECT_TRUE(s.savetoDisk) << c.caption;
        EXPECT_EQ(s.openWith, c.openWith) << c.caption;
        EXPECT_EQ(s.decryptGpg, c.gpg) << c.caption;
        EXPECT_EQ(s.saveToDiskDGpg, c.gpg) << c.caption;
    }
    // List II is stricter than list I: an .asc file can be opened there but not here. The mixed
    // upper and lower case shows that case does not matter.
    const std::pair<const char*, bool> listII[] = {
        {"a.ASC", false}, {"b.dat", false}, {"c.gpg", false}, {"d.PGP", false}, {"quick.pdf", true}, {"Body.txt", true}};
    for (auto [caption, open] : listII) EXPECT_EQ(SelectionStateII(caption).openWith, open) << caption;

    EXPECT_TRUE(DoubleClickDecrypts("x.asc"));
    EXPECT_FALSE(DoubleClickDecrypts("x.dat"));
    EXPECT_TRUE(NeverOpenedI("PGP_MIME Version Identification.dat"));
    EXPECT_TRUE(NeverOpenedI("key.GPG"));
    EXPECT_FALSE(NeverOpenedI("key.asc"));
    // The same name gets the opposite answer in list I, one line up.
    EXPECT_TRUE(NeverOpenedII("key.asc"));
    for (const char* risky : {"setup.exe", "run.sh", "app.desktop", "tool.jar"}) EXPECT_TRUE(CanRunCode(risky)) << risky;
    for (const char* plain : {"a.pdf", "photo.jpg", "notes.txt"}) EXPECT_FALSE(CanRunCode(plain)) << plain;
}

TEST(AttachmentLists, TnefAttachmentFillsListTwo)
{
    Window win;
    TFrmQlbx& w = *win.w;
    // The whole path is run here: the message is parsed, the TNEF part goes into list I, and its
    // contents are unpacked into list II.
    w.ShowMessageFile(WriteMessage(win.file("tnef.eml"), {{"winmail.dat", "application/ms-tnef", ReadAll(kTnef)}}));
    EXPECT_EQ(Captions(w.viewer().attachmentList(1)), QStringList{"winmail.dat"});
    EXPECT_EQ(Captions(w.viewer().attachmentList(2)),
              (QStringList{"RtfCompressed.dat", "quick.doc", "quick.html", "quick.pdf", "quick.txt", "quick.xml"}));
    // Loading has brought list II's page to the front, so the save below needs no page change.
    EXPECT_EQ(w.PageControl1->currentIndex(), TFrmQlbx::PageAttach2);
    EXPECT_TRUE(w.FMessage.TnefFlg);
    EXPECT_TRUE(win.dialogs.shown.isEmpty());
    EXPECT_EQ(w.viewer().attachmentList(2)->item(3)->icon().isNull(), false);

    // Saving a list II file copies it out of the TNEF folder.
    w.viewer().attachmentList(2)->item(3)->setSelected(true);
    // Entry 3 is quick.pdf, a type that list II lets the user open.
    EXPECT_TRUE(w.command("OpenWith")->isEnabled());
    // The answer for the file dialog must be in place before the command runs, since the command
    // asks for the path while it executes.
    win.dialogs.pathAnswers = {win.file("saved.pdf")};
    w.SavetoDiskExecute();
    // A save that wrote nothing would read back as size 0, so the size check also covers a missing
    // file.
    EXPECT_EQ(ReadAll(win.file("saved.pdf")).size(), 18638);

    // The next TNEF message shows only its own files.
    const QByteArray second = ReadAll(QUILLBOX_CORPUS_DIR "/tnef/koodaamo_tnefparse/umlaut.tnef");
    w.ShowMessageFile(WriteMessage(win.file("tnef2.eml"), {{"winmail.dat", "application/ms-tnef", second}}));
    EXPECT_FALSE(Captions(w.viewer().attachmentList(2)).contains("quick.pdf"));
    // Needed beside the check above, which an empty list would pass too.
    EXPECT_FALSE(Captions(w.viewer().attachmentList(2)).isEmpty());
}

TEST(AttachmentLists, OrdinaryAttachmentBeforeTheTnefOneIsPassedOver)
{
    Window win;
    TFrmQlbx& w = *win.w;
    // The ordinary part comes first on purpose: the search for TNEF data must go on past it
    // instead of giving up at the first attachment.
    w.ShowMessageFile(WriteMessage(win.file("mixed.eml"), {{"notes.txt", "text/plain", "plain notes\n"},
                                                            {"winmail.dat", "application/ms-tnef", ReadAll(kTnef)}}));
    EXPECT_EQ(Captions(w.viewer().attachmentList(1)), (QStringList{"notes.txt", "winmail.dat"}));
    EXPECT_TRUE(Captions(w.viewer().attachmentList(2)).contains("quick.pdf"));
    EXPECT_TRUE(win.dialogs.shown.isEmpty());
    // This is the status of a complete read; the damaged stream test below expects it not to
    // appear.
    EXPECT_EQ(w.statusText(), "メッセージを表示しました");
}

TEST(AttachmentLists, DamagedTnefStreamIsReportedAndEndsTheRead)
{
    Window win;
    TFrmQlbx& w = *win.w;
    const QByteArray broken = ReadAll(QUILLBOX_CORPUS_DIR "/tnef/koodaamo_tnefparse/bad_checksum.tnef");
    w.ShowMessageFile(WriteMessage(win.file("bad.eml"), {{"winmail.dat", "application/ms-tnef", broken},
                                                          {"after.txt", "text/plain", "x"}}));
    // An ASSERT, because the next lines index the first dialog and must not run on an empty list.
    ASSERT_EQ(win.dialogs.shown.size(), 1);
    EXPECT_EQ(win.dialogs.shown[0].kind, "error");
    EXPECT_FALSE(win.dialogs.shown[0].text.isEmpty());
    EXPECT_EQ(Captions(w.viewer().attachmentList(1)), QStringList{"winmail.dat"});  // the read stopped there
    EXPECT_NE(w.statusText(), "メッセージを表示しました");
}

TEST(AttachmentLists, SavingOpeningAndTheScratchCopy)
{
    Window win;
    TFrmQlbx& w = *win.w;
    // At 70014 bytes the data is larger than 64 KiB, so a copy cut off at that size would fail the
    // comparison.
    const QByteArray pdf = "%PDF-1.4 fake\n" + QByteArray(70000, 'x');
    w.ShowMessageFile(WriteMessage(win.file("att.eml"), {{"a.pdf", "application/pdf", pdf},
                                                          {"", "application/octet-stream", "nameless"},
                                                          {"../../escape.sh", "application/x-sh", "echo hi\n"}}));
    // The nameless part is listed as ver.dat, while the name with "../" is shown unchanged; it is
    // the copy's path that must not follow it.
    EXPECT_EQ(Captions(w.viewer().attachmentList(1)), (QStringList{"a.pdf", "ver.dat", "../../escape.sh"}));

    // One save command serves both lists, so list I's page is put in front before it is used.
    w.PageControl1->setCurrentIndex(TFrmQlbx::PageAttach1);
    w.viewer().attachmentList(1)->item(0)->setSelected(true);
    win.dialogs.pathAnswers = {win.file("out.pdf")};
    w.SavetoDiskExecute();
    EXPECT_EQ(ReadAll(win.file("out.pdf")), pdf);

    // A script is not handed to another program without asking; the copy
    // stays inside mail_dat whatever its name says.
    w.viewer().attachmentList(1)->clearSelection();
    w.viewer().attachmentList(1)->item(2)->setSelected(true);
    // No keeps the script from starting. The copy is made before the question, so ExecuteFile is
    // set even after a refusal.
    win.dialogs.answers = {Dialogs::Answer::No};
    w.OpenWithA1Execute();
    ASSERT_FALSE(win.dialogs.shown.isEmpty());
    EXPECT_EQ(win.dialogs.shown.last().kind, "question");
    // The slash is part of the check: without it a sibling folder such as mail_dat2 would match as
    // well.
    EXPECT_TRUE(w.FMessage.ExecuteFile.startsWith(w.mailDatFolder() + "/"));
    EXPECT_TRUE(QFileInfo::exists(w.FMessage.ExecuteFile));
    EXPECT_FALSE(QFileInfo::exists(win.dir.filePath("escape.sh")));

    // Emptying the lists for the next message removes the opened copy.
    const QString opened = w.FMessage.ExecuteFile;
    w.ClearMessageView();
    // The path was saved before the clear because the clear empties ExecuteFile; testing the
    // member itself would pass without any file having been removed.
    EXPECT_FALSE(QFileInfo::exists(opened));
}

TEST(AttachmentLists, NeverOpenedFilesSaySo)
{
    Window win;
    TFrmQlbx& w = *win.w;
    // The spelling differs in case from the one in the enabling test, and both must be recognised.
    w.ShowMessageFile(WriteMessage(win.file("pgp.eml"), {{"PGP_MIME version identification.dat",
                                                           "application/pgp-encrypted", "Version: 1\n"}}));
    w.viewer().attachmentList(1)->item(0)->setSelected(true);
    w.OpenWithA1Execute();
    EXPECT_EQ(win.dialogs.texts().last(), "このファイルは起動できる規定のプログラムがありません");
}

// Two entries of one name are two attachments: each saves and opens its own.
TEST(AttachmentLists, EntriesOfTheSameNameKeepTheirOwnParts)
{
    Window win;
    TFrmQlbx& w = *win.w;
    w.ShowMessageFile(WriteMessage(win.file("twice.eml"), {{"image001.png", "image/png", "first"},
                                                            {"image001.png", "image/png", "second"}}));
    ASSERT_EQ(Captions(w.viewer().attachmentList(1)), (QStringList{"image001.png", "image001.png"}));
    w.PageControl1->setCurrentIndex(TFrmQlbx::PageAttach1);
    // The second entry goes first: a lookup by name that stopped at the first match would write
    // "first" into out1.png. Going back to entry 0 then shows that the earlier choice is not kept.
    for (int i : {1, 0}) {
        w.viewer().attachmentList(1)->clearSelection();
        w.viewer().attachmentList(1)->item(i)->setSelected(true);
        // Each pass has a target of its own, so a file left by one pass cannot satisfy the other.
        const QString target = win.file(QStringLiteral("out%1.png").arg(i));
        win.dialogs.pathAnswers = {target};
        w.SavetoDiskExecute();
        EXPECT_EQ(ReadAll(target), i == 0 ? "first" : "second") << i;
    }
}

// An attachment opened with its program is copied apart from the message's
// working copy, even when it bears the same name, and a removed copy is forgotten.
TEST(AttachmentLists, OpenedCopiesNeverReplaceTheWorkingCopy)
{
    Window win;
    TFrmQlbx& w = *win.w;
    // WriteMessage creates the file but not its folder, so mail_dat must exist first.
    QDir().mkpath(w.mailDatFolder());
    // A name that makes the window ask before opening: the test answers No,
    // so no program starts, and the copy has been made by then.
    const QString working = WriteMessage(w.mailDatFolder() + "/fwd.sh", {{"fwd.sh", "text/plain", "attached text"}});
    // Taken before anything is opened, as the reference for both later comparisons.
    const QByteArray workingBytes = ReadAll(working);
    // The window has to know this file as its working copy before the message is shown from it.
    w.FMessage.awk_MessageFile = working;
    w.ShowMessageFile(working);
    w.viewer().attachmentList(1)->item(0)->setSelected(true);
    win.dialogs.answers = {Dialogs::Answer::No};
    w.OpenWithA1Execute();
    // The attachment's text differs from the message around it, so a copy written over
    // mail_dat/fwd.sh would change these bytes.
    EXPECT_EQ(ReadAll(working), workingBytes);
    // The subfolder is what keeps two files named fwd.sh apart.
    EXPECT_TRUE(w.FMessage.ExecuteFile.startsWith(w.mailDatFolder() + "/opened/"));
    EXPECT_EQ(ReadAll(w.FMessage.ExecuteFile), "attached text");
    w.ClearMessageView();
    EXPECT_TRUE(w.FMessage.ExecuteFile.isEmpty());
    EXPECT_EQ(ReadAll(working), workingBytes);  // the clear removed only the opened copy
}

TEST(AttachmentLists, DamagedTnefStreamShowsWhatCameBeforeTheDamage)
{
    // Two bytes follow the last attachment: the body and both attachments
    // were read whole before them, so list II shows all three, and the error
    // is reported once.
    Window win;
    TFrmQlbx& w = *win.w;
    const QByteArray trailing = ReadAll(QUILLBOX_CORPUS_DIR "/tnef/apache_poi/bug52400-winmail-with-attachments.dat");
    w.ShowMessageFile(WriteMessage(win.file("trailing.eml"), {{"winmail.dat", "application/ms-tnef", trailing}}));
    // The body comes first, then the attachments.
    EXPECT_EQ(Captions(w.viewer().attachmentList(2)), (QStringList{"Body.html", "Duke_Wave.png", "scion_tc_2007_maintenanceguide.pdf"}));
    ASSERT_EQ(win.dialogs.shown.size(), 1);
    EXPECT_EQ(win.dialogs.shown[0].kind, "error");
    // The exact text ties the error to the trailing bytes, where the reader expects the level that
    // begins another attribute, and not to a checksum.
    EXPECT_EQ(win.dialogs.shown[0].text, "Invalid attribute level");
}
