// Outlook items in the window: opened and dropped, their attachments saved,
// registered and shown again from the store.
#include "WindowTestSupport.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QDropEvent>
#include <QTabWidget>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// The same mail in two forms: the tests open the .msg, and the .eml serves only as the reference
// for the attachment's bytes.
const QString kItem = QStringLiteral(QUILLBOX_CORPUS_DIR "/msg/mvz_email-outlook-message-perl/plain_jpeg_attached.msg");
const QString kEml = QStringLiteral(QUILLBOX_CORPUS_DIR "/msg/mvz_email-outlook-message-perl/plain_jpeg_attached.eml");

// A file that cannot be opened gives an empty array, the same as an empty file, so callers have to
// check the size themselves.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(OutlookWindow, OpenSaveRegisterAndShowAgain)
{
    TTestWindow win;
    TFrmQlbx& w = *win.w;
    // The answer is set before the command runs, because the open dialog is answered from this
    // list instead of by a user.
    win.dialogs.fileAnswers = {{kItem}};
    w.MessageOpenExecute();
    EXPECT_EQ(w.viewer().headerBox(0)->text(), "<20070924132803.GB10141@matijs.net>");
    EXPECT_EQ(w.viewer().headerBox(7)->text(), "test");
    EXPECT_EQ(w.viewer().headerBox(4)->text(), "Matijs.van.Zuijlen@xs4all.nl");
    ASSERT_EQ(w.viewer().attachmentList(1)->count(), 1);
    EXPECT_EQ(w.viewer().attachmentList(1)->item(0)->text(), "test.jpg");
    EXPECT_TRUE(w.command("DBUpdate")->isEnabled());
    EXPECT_EQ(w.statusText(), QStringLiteral("メッセージを表示しました"));

    // The attachment saved through the item: the same bytes as in the .eml.
    w.viewer().attachmentList(1)->item(0)->setSelected(true);
    const QString target = win.path("saved.jpg");
    win.dialogs.pathAnswers = {target};
    w.SaveToDiskA1Execute();
    const QByteArray saved = ReadAll(target);
    // This check has to stand beside the next one: an empty result would be "contained" in any
    // text and pass there.
    EXPECT_GT(saved.size(), 1000);
    // Thirty bytes encode to 40 base64 characters without padding. The first 36 of them stand for
    // 27 bytes, short enough to lie within one encoded line of the .eml. Only the start of the
    // picture is compared, not all of it.
    EXPECT_TRUE(ReadAll(kEml).contains(saved.left(30).toBase64().left(36)));
    for (const auto& s : win.dialogs.shown) EXPECT_NE(s.kind, "error") << s.text.toStdString();

    // Registered, then shown again from the list: the same fields, now stored.
    w.DBUpdateExecute();
    ASSERT_TRUE(w.listOpen());
    // Emptied so that the subject check below can pass only if the stored message really fills the
    // box again.
    w.viewer().headerBox(7)->clear();
    w.viewer().headerBox(0)->clear();  // not the one shown: read it again
    w.DispMsgDatExecute();
    EXPECT_EQ(w.viewer().headerBox(7)->text(), "test");
    EXPECT_EQ(w.viewer().attachmentList(1)->count(), 1);
    EXPECT_FALSE(w.command("DBUpdate")->isEnabled());
    // The list of shown dialogs is not cleared in this test, so this covers every step from the
    // first open on.
    for (const auto& s : win.dialogs.shown) EXPECT_NE(s.kind, "error") << s.text.toStdString();
}

TEST(OutlookWindow, DroppedFileThatIsNoItemSaysWhy)
{
    TTestWindow win;
    // The name ends in .msg but the content is plain text, so the refusal has to come from reading
    // the file.
    const QString bad = win.write("broken.msg", "not a compound file");
    // The drop event does not take ownership of the data, so the test keeps it until the drop is
    // handled and deletes it itself.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(bad)});
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    win.w->HandlePanelDrop(&event);
    bool said = false;
    for (const auto& s : win.dialogs.shown)
        said = said || (s.kind == "error" && s.text.contains(QStringLiteral("(.msg)ではありません")));
    EXPECT_TRUE(said);
    EXPECT_TRUE(win.w->viewer().headerBox(7)->text().isEmpty());
    delete data;
}

// A damaged item is refused with the open-failed text; the window goes on
// and opens the next item.
TEST(OutlookWindow, DamagedItemIsRefusedAndTheNextOneOpens)
{
    TTestWindow win;
    TFrmQlbx& w = *win.w;
    const QDir dir(QStringLiteral(QUILLBOX_FIXTURES_DIR "/msg-damaged"));
    const QStringList damaged = dir.entryList({"*.msg"}, QDir::Files, QDir::Name);
    // Without this, a missing or empty folder would skip the loop and the test would pass with no
    // damaged item tried.
    ASSERT_FALSE(damaged.isEmpty());
    for (const QString& name : damaged) {
        // Cleared for each file, so that the count of one error below belongs to this item alone.
        win.dialogs.shown.clear();
        win.dialogs.fileAnswers = {{dir.filePath(name)}};
        w.MessageOpenExecute();
        QStringList errors;
        for (const auto& s : win.dialogs.shown)
            if (s.kind == "error") errors << s.text;
        // Stops the test here if no error was shown, since first() on an empty list is not
        // allowed.
        ASSERT_EQ(errors.size(), 1) << name.toStdString();
        EXPECT_TRUE(errors.first().contains(QStringLiteral("再度実行してください(1)"))) << errors.first().toStdString();
        EXPECT_TRUE(errors.first().contains(QStringLiteral("msgファイルが壊れています"))) << errors.first().toStdString();
        EXPECT_TRUE(w.viewer().headerBox(0)->text().isEmpty());
    }
    // The same window is used after all the refusals, so anything they left behind would show
    // here.
    win.dialogs.fileAnswers = {{kItem}};
    w.MessageOpenExecute();
    EXPECT_EQ(w.viewer().headerBox(7)->text(), "test");
}
