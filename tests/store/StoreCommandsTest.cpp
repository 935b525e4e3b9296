// The store's commands against a recording window: opening and closing the
// list, registering with Reconnect, showing, exporting and deleting.
#include "core/ParameterList.h"
#include "store/Registration.h"
#include "store/StoreCommands.h"
#include "StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
TRegistrationInput Message(TStoreFixture& fx, const QString& id, const QString& date, const QString& subject,
                           const QByteArray& bytes)
{
    TRegistrationInput in;
    in.header.MessageId = id;
    in.header.MessageDate = date;
    in.header.MessageSubject = subject;
    in.header.SenderName = QStringLiteral("送信者");
    // The file name is the id without its angle brackets and at sign: "<r1@x>" becomes r1x.eml, so
    // ids that differ elsewhere get files of their own. QString(id) makes a copy first, since
    // remove() edits the string in place.
    in.awk_MessageFile = in.MessageFile = fx.writeFile(QString(id).remove('<').remove('>').remove('@') + ".eml", bytes);
    return in;
}
} // namespace

// SetUp builds a new fx for each test, so rows, filters and queued dialog answers do not carry
// over from one test to the next.
class StoreCommandsTest : public StoreModeTest {};

TEST_P(StoreCommandsTest, ListOpensEmptyThenRegisteringWithReconnectOpensIt)
{
    TRecordingWindow w;
    // DBConnect is a toggle: this first call opens the list, and the same call further down closes
    // it again. Bit 0x10 of the window's mode is set while the list is open.
    DBConnectCommand(*fx->store, w, fx->dialogs);
    EXPECT_EQ(w.status[2], "DBと接続しました");
    EXPECT_TRUE(w.checked.contains("DBConnect"));
    EXPECT_TRUE(w.mode & 0x10);
    for (const char* n : {"DBSelect", "DispMsgDat", "DelMsgDat", "ExprtMsgFile", "SetListFontSize"})
        EXPECT_FALSE(w.commandEnabled(n)) << n;
    fx->store->FDTbl1->setFilter({"MESSAGE_SUBJECT LIKE :s", {{"s", "x%"}}});
    DBConnectCommand(*fx->store, w, fx->dialogs);  // closes, drops the filter, clears the message
    EXPECT_FALSE(fx->store->FDTbl1->isOpen());
    EXPECT_FALSE(fx->store->FDTbl1->hasFilter());
    EXPECT_FALSE(w.mode & 0x10);
    EXPECT_TRUE(w.log.contains("clear"));
    EXPECT_TRUE(w.log.contains("closeList"));

    // Reconnect "0": the list stays closed; "1": registration opens it.
    w.setCommandEnabled("DBUpdate", true);
    // DBUpdate is switched on by hand because a recording window starts with no command enabled;
    // the check that it is off afterwards would otherwise pass without the command doing a thing.
    EXPECT_TRUE(DBUpdateCommand(*fx->store, w, fx->dialogs, Message(*fx, "<r1@x>", "2023/04/05 09:07:00", "Report", "m1"), false).ok());
    EXPECT_EQ(w.status[2], "DB更新が完了しました");
    EXPECT_FALSE(w.commandEnabled("DBUpdate"));
    EXPECT_FALSE(fx->store->FDTbl1->isOpen());
    EXPECT_TRUE(DBUpdateCommand(*fx->store, w, fx->dialogs, Message(*fx, "<r2@x>", "2023/04/06", "Second", "m2"), true).ok());
    EXPECT_TRUE(fx->store->FDTbl1->isOpen());
    // Two rows, although "<r1@x>" was registered with the list closed: opening shows what the
    // store already holds, not just the new message.
    EXPECT_EQ(fx->store->FDTbl1->rowCount(), 2);
    EXPECT_TRUE(w.commandEnabled("DispMsgDat"));

    // A date that does not convert: the general error report, nothing written.
    w.setCommandEnabled("DBUpdate", true);
    const TRegisterOutcome bad = DBUpdateCommand(*fx->store, w, fx->dialogs, Message(*fx, "<r3@x>", "someday", "x", "m3"), true);
    EXPECT_EQ(bad.result, TRegisterResult::BadDate);
    // The completion text is not written on failure, so the panel still holds the text set when
    // this update began, and DBUpdate stays off as it does after a success.
    EXPECT_EQ(w.status[2], "DB更新中です");
    EXPECT_FALSE(w.commandEnabled("DBUpdate"));
    EXPECT_EQ(fx->dialogs.shown.last().kind, "error");
}

TEST_P(StoreCommandsTest, ShowExportAndDeleteTheCurrentRow)
{
    TRecordingWindow w;
    // Registered straight through RegisterMessage, without the window, so the list is still closed
    // when DBConnectCommand toggles it.
    ASSERT_TRUE(RegisterMessage(*fx->store, Message(*fx, "<e1@x>", "2023/04/05 09:07:00", "Report", "stored one")).ok());
    ASSERT_TRUE(RegisterMessage(*fx->store, Message(*fx, "<e2@x>", "2023/04/04", "", "stored two")).ok());
    DBConnectCommand(*fx->store, w, fx->dialogs);
    ASSERT_EQ(fx->store->FDTbl1->current().MessageId, "<e1@x>");

    DispMsgDatCommand(*fx->store, w, fx->dialogs, fx->work.path());
    ASSERT_EQ(w.readFiles.size(), 1);
    // The scratch file is already gone, so the check uses the bytes that readMailFile copied while
    // the command was running.
    EXPECT_EQ(w.lastReadBytes, QByteArray("stored one"));
    EXPECT_FALSE(QFileInfo::exists(w.readFiles.first()));  // removed after reading
    EXPECT_TRUE(w.mode & 0x01);
    // The recording window does not set shownId when it reads a file, so the test does it before
    // asking for the same message again.
    w.shownId = "<e1@x>";
    DispMsgDatCommand(*fx->store, w, fx->dialogs, fx->work.path());
    EXPECT_EQ(w.readFiles.size(), 1);  // already shown: only the pages change
    EXPECT_TRUE(w.log.contains("pages"));

    TParameterList params;
    const QString out = fx->work.path() + "/out";
    QDir().mkpath(out);
    // Each export takes one queued path; the third call finds the queue empty, which counts as
    // cancelling.
    fx->dialogs.pathAnswers << out + "/chosen.eml";
    ExprtMsgFileCommand(*fx->store, w, fx->dialogs, params, fx->work.path(), out + "/");
    EXPECT_EQ(params.value("ExpFileName"), "[Subject]_[DateTime]");
    QFile chosen(out + "/chosen.eml");
    ASSERT_TRUE(chosen.open(QIODevice::ReadOnly));
    EXPECT_EQ(chosen.readAll(), QByteArray("stored one"));
    EXPECT_EQ(w.status[2], "保存完了");
    // Over an older file of that name (the dialog asked): replaced whole.
    chosen.close();
    ASSERT_TRUE(chosen.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 50000 bytes against the ten of "stored one": if the export wrote over the start without
    // truncating, 49990 old bytes would remain and the comparison below would fail.
    chosen.write(QByteArray(50000, 'o'));
    chosen.close();
    fx->dialogs.pathAnswers << out + "/chosen.eml";
    ExprtMsgFileCommand(*fx->store, w, fx->dialogs, params, fx->work.path(), out);
    ASSERT_TRUE(chosen.open(QIODevice::ReadOnly));
    EXPECT_EQ(chosen.readAll(), QByteArray("stored one"));
    // Cancelled: nothing but the scratch copy.
    ExprtMsgFileCommand(*fx->store, w, fx->dialogs, params, fx->work.path(), out);
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"chosen.eml"});

    // Delete: No keeps both rows; Yes removes them and reloads.
    fx->dialogs.answers << Dialogs::Answer::No;
    DelMsgDatCommand(*fx->store, w, fx->dialogs, "yyyy/MM/dd");
    EXPECT_EQ(w.status[2], "削除処理をキャンセルしました");
    // The hour loses its leading zero, 09:07:00 becoming 9:07:00, while the date part follows the
    // format passed in.
    EXPECT_EQ(fx->dialogs.shown.last().text,
              "【件名】：Report\r\n【日時】：2023/04/05 9:07:00\r\n【送信者】：送信者\r\nこのメールデータを削除しますか?");
    EXPECT_EQ(fx->store->FDTbl1->rowCount(), 2);
    // One Yes for this delete and one for the delete of "<e2@x>" further down.
    fx->dialogs.answers << Dialogs::Answer::Yes << Dialogs::Answer::Yes;
    DelMsgDatCommand(*fx->store, w, fx->dialogs, "yyyy/MM/dd");
    EXPECT_EQ(w.status[2], "メッセージデータを削除しました");
    ASSERT_EQ(fx->store->FDTbl1->rowCount(), 1);
    EXPECT_EQ(fx->store->FDTbl1->current().MessageId, "<e2@x>");
    DelMsgDatCommand(*fx->store, w, fx->dialogs, "yyyy/MM/dd");  // midnight: no time; empty subject keeps its label
    EXPECT_EQ(fx->dialogs.shown.last().text,
              "【件名】：\r\n【日時】：2023/04/04\r\n【送信者】：送信者\r\nこのメールデータを削除しますか?");
    EXPECT_TRUE(fx->store->FDTbl1->isEmpty());
    EXPECT_FALSE(w.commandEnabled("DispMsgDat"));
    EXPECT_FALSE(w.commandEnabled("DBSelect"));
}

QB_INSTANTIATE_MODES(StoreCommandsTest);
