// Opening and dropping messages, the registration questions, saving.
#include "core/IniFile.h"
#include "store/DmLdb.h"
#include "store/StoreHost.h"
#include "store/StoreSchema.h"
#include "store/StoreTarget.h"
#include "store/StoreValidation.h"
#include "message/Intake.h"
#include "store/StoredListModel.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QStackedWidget>
#include <QTabWidget>
#include <QListWidget>
#include <QTemporaryDir>
#include <QSqlQuery>
#include <QUrl>
#include <gtest/gtest.h>
#include <csignal>

namespace {
// The subject doubles as the Message-ID's local part, so messages with different subjects are
// different messages to the store, and the same subject written twice gives the same ID and date.
// With withId false the header is left out, which gives a message the store refuses.
QByteArray Message(const QString& subject, bool withId = true)
{
    QByteArray m = "From: a@example.jp\r\nTo: b@example.jp\r\nSubject: " + subject.toUtf8() +
                   "\r\nDate: Mon, 02 Jan 2023 12:34:56 +0900\r\n";
    if (withId) m += "Message-ID: <" + subject.toUtf8() + "@example.jp>\r\n";
    return m + "Content-Type: text/plain; charset=us-ascii\r\n\r\nbody of " + subject.toUtf8() + "\r\n";
}

struct Window : TTestWindow {
    QStringList registered;  // subjects shown when DBUpdate ran
    Window()
    {
        QObject::connect(w->command("DBUpdate"), &QAction::triggered, [this] { registered << w->viewer().headerBox(7)->text(); });
    }
    void drop(QMimeData* data)
    {
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        w->HandlePanelDrop(&event);
    }
    QStringList questions() const
    {
        QStringList out;
        for (const auto& s : dialogs.shown)
            if (s.kind == "question") out << s.text;
        return out;
    }
};

// The expected text of the per-file question. n is the number of files still to handle, this one
// included: the first of three files is asked with 3, the last with 1.
QString PerFile(int n, const QString& name)
{
    return QStringLiteral("【ファイル名】<%1>\r\n%2\r\nこのメールデータをDB登録しますか?").arg(n).arg(name);
}
} // namespace

// Drives TBatchQuestions without a window. Yes to the batch question settles every later file
// without asking; No leads to one question per file, with the count falling each time.
TEST(Intake, BatchQuestionsCountDown)
{
    // answers feeds the scripted dialogs in order. In the second case the first No answers the
    // batch question and the remaining Yes, No, Yes belong to the three files, which gives true,
    // false, true.
    struct Case {
        QList<Dialogs::Answer> answers;
        int skippedFirst;
        QStringList asked;
        QList<bool> registered;
    } cases[] = {
        {{Dialogs::Answer::Yes}, 0, {kBatchQuestion}, {true, true, true}},
        {{Dialogs::Answer::No, Dialogs::Answer::Yes, Dialogs::Answer::No, Dialogs::Answer::Yes}, 0,
         {kBatchQuestion, PerFile(3, "f"), PerFile(2, "f"), PerFile(1, "f")}, {true, false, true}},
        // Something skipped first: no batch question at all.
        {{Dialogs::Answer::Yes, Dialogs::Answer::Yes}, 1, {PerFile(2, "f"), PerFile(1, "f")}, {true, true}},
    };
    for (const Case& c : cases) {
        TScriptedDialogs d;
        d.answers = c.answers;
        TBatchQuestions q(d, 3);
        // A skipped file still counts down the total. With 3 files and one skip, the first
        // question says 2, and the batch question is no longer offered.
        for (int i = 0; i < c.skippedFirst; ++i) q.skip();
        QList<bool> got;
        // Starts after the skipped files so that skips and decisions together come to the 3 files
        // announced to the constructor.
        for (int i = c.skippedFirst; i < 3; ++i) got << q.decide("f");
        EXPECT_EQ(got, c.registered);
        EXPECT_EQ(d.texts(), c.asked);
    }
}

TEST(Intake, CopyIsMadeInWritesOfAtMost131072Bytes)
{
    EnsureWindowApp();
    QTemporaryDir dir;
    // 300000 bytes is two full writes of 131072, together 262144, and a rest of 37856. The
    // differing last byte shows that the tail arrives in its right place.
    QByteArray bytes(300000, 'm');
    bytes[299999] = 'z';
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    // Were the position kept, only 299000 bytes would be copied, and the last write would be 36856
    // instead of 37856.
    source.seek(1000);  // the copy starts from the beginning whatever the position
    QList<qint64> writes;
    ASSERT_TRUE(CopyStreamToFile(source, dir.filePath("copy.eml"), &writes));
    EXPECT_EQ(writes, (QList<qint64>{131072, 131072, 37856}));
    QFile f(dir.filePath("copy.eml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
}

// Both ways of answering must register the same messages in the same order; only the questions
// differ.
TEST(Intake, OpeningThreeMessagesInBatchOrOneByOne)
{
    for (bool batch : {true, false}) {
        Window win;
        const QStringList files{win.write("one.eml", Message("one")), win.write("two.eml", Message("two")),
                                win.write("three.eml", Message("three"))};
        // One entry for each time the file dialog opens, and that entry is the whole list of
        // chosen files.
        win.dialogs.fileAnswers = {files};
        // Batch mode needs a single answer. Otherwise four are needed: No to the batch question,
        // then a Yes for each of the three files.
        win.dialogs.answers = batch ? QList<Dialogs::Answer>{Dialogs::Answer::Yes}
                                    : QList<Dialogs::Answer>{Dialogs::Answer::No, Dialogs::Answer::Yes,
                                                             Dialogs::Answer::Yes, Dialogs::Answer::Yes};
        win.w->MessageOpenExecute();
        EXPECT_EQ(win.registered, (QStringList{"one", "two", "three"})) << batch;
        const QStringList expected = batch ? QStringList{kBatchQuestion}
                                           : QStringList{kBatchQuestion, PerFile(3, "one.eml"), PerFile(2, "two.eml"),
                                                         PerFile(1, "three.eml")};
        EXPECT_EQ(win.questions(), expected) << batch;
        // The folder of the chosen files is remembered in the settings.
        EXPECT_EQ(win.w->FSettings.MLRead_Path, win.dir.path());
        EXPECT_TRUE(win.w->command("MessageSave")->isEnabled());
    }
}

// Batch mode writes the run in one transaction, committed as it goes and at
// the end; with "Reconnect" the first registration opens the list, which
// must show that message.
TEST(Intake, BatchRunStoresEveryMessageAndCountsThem)
{
    for (const char* reconnect : {"1", "0"}) {
        Window win;
        // The setting is held both as a stored parameter and as a flag, so both are given the same
        // value here.
        win.w->FSettings.Params.setValue(QStringLiteral("Reconnect"), QString::fromLatin1(reconnect));
        win.w->FSettings.ReconnectFlg = QLatin1String(reconnect) == QLatin1String("1");
        QStringList files;
        for (int i = 0; i < 5; ++i) files << win.write(QStringLiteral("m%1.eml").arg(i), Message(QStringLiteral("m%1").arg(i)));
        // Scripts the file choice and the Yes anew for each run, as the second run opens the same
        // five files again.
        auto runBatch = [&] {
            win.dialogs.fileAnswers = {files};
            win.dialogs.answers = {Dialogs::Answer::Yes};
            win.w->MessageOpenExecute();
        };
        runBatch();
        EXPECT_EQ(win.w->statusText(), QStringLiteral("登録 5 件、更新 0 件、登録できず 0 件")) << reconnect;
        // The run object exists only while a batch is going on; a pointer left behind would make
        // later commands look like part of a run.
        EXPECT_EQ(win.w->FIntakeRun, nullptr);
        QSqlQuery count(win.w->Dm_Ldb->connection());
        // The join counts a message only if its index row and its data row are both there with the
        // same ID and date, so a half-stored message would make the count fall short of 5.
        ASSERT_TRUE(count.exec("select count(*) from Message_IdxTbl join Message_DatTBL using (Message_ID, Message_Date)"));
        ASSERT_TRUE(count.next());
        EXPECT_EQ(count.value(0).toInt(), 5) << reconnect;
        if (*reconnect == '1') {
            // Opened by the first registration, showing the whole run at its end.
            EXPECT_TRUE(win.w->listOpen());
            // The list was opened when only the first message had been registered, so 5 rows mean
            // that it was refreshed later in the run.
            EXPECT_EQ(win.w->Dm_Ldb->FDTbl1->rowCount(), 5);
        } else {
            EXPECT_FALSE(win.w->listOpen());
        }
        // The same files again overwrite what is stored.
        runBatch();
        // The IDs and dates are unchanged, so all five count as updates and none as a new
        // registration.
        EXPECT_EQ(win.w->statusText(), QStringLiteral("登録 0 件、更新 5 件、登録できず 0 件")) << reconnect;
    }
}

// After a stored message was shown, a message opened from a file is a file
// again: "メールを保存する" saves it rather than exporting the list's row.
TEST(Intake, OpeningAFileAfterAStoredMessageIsNoLongerStored)
{
    Window win;
    const QString file = win.write("kept.eml", Message("kept"));
    win.dialogs.fileAnswers = {{file}};
    // Opening a single file only shows it, so the registration has to be run separately on the
    // next line.
    win.w->MessageOpenExecute();
    win.w->DBUpdateExecute();  // "Reconnect" opens the list
    ASSERT_TRUE(win.w->listOpen());
    win.w->DispMsgDatExecute();
    // Checked first so that the later check means something: the bit must really have been set
    // before opening a file can clear it.
    EXPECT_TRUE(win.w->pmode & kStoredMessageBit);
    win.dialogs.fileAnswers = {{file}};
    win.w->MessageOpenExecute();
    EXPECT_FALSE(win.w->pmode & kStoredMessageBit);
    EXPECT_TRUE(win.w->command("DBUpdate")->isEnabled());
    const QString target = win.path("saved.eml");
    win.dialogs.pathAnswers = {target};
    win.w->MessageSaveExecute();
    EXPECT_TRUE(QFile::exists(target));
}

TEST(Intake, ARefusedFileFirstMeansNoBatchQuestion)
{
    Window win;
    // The refused text file uses up one of the two places, so the mail is asked about with a count
    // of 1 and the only scripted Yes answers that question.
    win.dialogs.fileAnswers = {{win.write("notes.txt", "text"), win.write("mail.eml", Message("mail"))}};
    win.dialogs.answers = {Dialogs::Answer::Yes};
    win.w->MessageOpenExecute();
    EXPECT_TRUE(win.dialogs.texts().contains("メールファイルではありません"));
    EXPECT_EQ(win.questions(), QStringList{PerFile(1, "mail.eml")});
    EXPECT_EQ(win.registered, QStringList{"mail"});

    // A single file is shown and never registered by the command itself.
    Window single;
    single.dialogs.fileAnswers = {{single.write("only.eml", Message("only"))}};
    single.w->MessageOpenExecute();
    EXPECT_TRUE(single.questions().isEmpty());
    EXPECT_TRUE(single.registered.isEmpty());
    EXPECT_TRUE(single.w->command("DBUpdate")->isEnabled());
}

TEST(Intake, DroppedMboxInBatchModeSkipsTheMessageWithoutId)
{
    Window win;
    // What a mail program hands over: a temporary mbox file without extension.
    const QString mbox = win.write("evolution-drag", "From a@example.jp Mon Jan  2 12:34:56 2023\n" + Message("first") +
                                                         "\nFrom b@example.jp Mon Jan  2 12:35:56 2023\n" +
                                                         Message("second", false) + ">From the start\n");
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(mbox)});
    win.dialogs.answers = {Dialogs::Answer::Yes};
    win.drop(data);
    EXPECT_EQ(win.registered, QStringList{"first"});
    EXPECT_EQ(win.w->viewer().headerBox(7)->text(), "second");
    EXPECT_TRUE(QFileInfo::exists(win.w->mailDatFolder() + "/first.eml"));
    QFile second(win.w->mailDatFolder() + "/second.eml");
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_TRUE(second.readAll().endsWith("\nFrom the start\n"));
    delete data;
}

// A dropped mbox's messages are named after their whole subject, however
// many folded encoded words it takes.
TEST(Intake, MboxMessagesAreNamedAfterTheirWholeSubject)
{
    // The subject is spread over three encoded words on folded lines. The file name has to come
    // from all three joined, since reading the first header line alone would cut it short.
    const QByteArray mbox = "From a@example.jp Mon Jan  2 12:34:56 2023\r\nMessage-ID: <long@example.jp>\r\n"
                            "Subject: =?UTF-8?B?44CQ6YeN6KaB44CR5p2l6YCx44E=?=\r\n =?UTF-8?B?ruWumuS+i+S8muitsOOBruitsOmhjOOBqOizh+aWmeOBq+OBpOOBhOM=?=\r\n =?UTF-8?B?gabjga7jgZTmoYjlhoXvvIjllrbmpa3pg6jjg7vplovnmbrpg6jlkIjlkIzvvIk=?=\r\n\r\nbody\r\n";
    const QList<TDroppedItem> items = SplitMbox(mbox);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().fileName, QStringLiteral("【重要】来週の定例会議の議題と資料についてのご案内（営業部・開発部合同）.eml"));
}

TEST(Intake, Rfc822DropIsShownNotRegistered)
{
    Window win;
    auto* data = new QMimeData;
    data->setData("message/rfc822", Message("件名テスト"));
    win.drop(data);
    EXPECT_EQ(win.w->viewer().headerBox(7)->text(), "件名テスト");
    EXPECT_TRUE(win.registered.isEmpty());
    EXPECT_TRUE(win.w->command("DBUpdate")->isEnabled());
    EXPECT_EQ(win.w->FMessage.awk_MessageFile, win.w->mailDatFolder() + "/件名テスト.eml");

    // Saving after a drop saves the dropped message.
    win.dialogs.pathAnswers = {win.dir.filePath("saved.eml")};
    win.w->MessageSaveExecute();
    QFile saved(win.dir.filePath("saved.eml"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), Message("件名テスト"));
    delete data;
}

TEST(Intake, AddressOnlyDropsAndOtherFilesAreRefused)
{
    Window win;
    auto* data = new QMimeData;
    data->setUrls({QUrl("imap://user@mail.example.jp/INBOX;UID=7")});
    EXPECT_FALSE(CanAcceptDrop(*data));
    win.drop(data);
    EXPECT_EQ(win.w->statusText(), "メールソフトのメッセージはファイルとして保存してから(.eml)ドロップしてください");

    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(win.write("a.txt", "x")), QUrl::fromLocalFile(win.write("b.eml", Message("b")))});
    win.drop(files);
    EXPECT_EQ(win.dialogs.texts().last(), "メールファイルではありません");
    EXPECT_TRUE(win.w->viewer().headerBox(7)->text().isEmpty());  // nothing after it was read
    delete data;
    delete files;
}

// In batch mode every refusal is kept and shown once, at the end, with its
// file's name; confirmation mode still speaks about each file at once.
TEST(Intake, BatchRefusalsComeInOneReportNamingEachFile)
{
    Window win;
    // Two kinds of refusal among four files: noid.eml is a mail that the store turns down, and
    // notes.txt is not a mail at all. That gives 2 registered and 2 refused.
    win.dialogs.fileAnswers = {{win.write("one.eml", Message("one")), win.write("noid.eml", Message("noid", false)),
                                win.write("notes.txt", "text"), win.write("two.eml", Message("two"))}};
    win.dialogs.answers = {Dialogs::Answer::Yes};
    win.w->MessageOpenExecute();
    EXPECT_EQ(win.registered, (QStringList{"one", "noid", "two"}));  // the command ran; the store refused noid
    QStringList boxes;
    // Questions are left out, since the batch question is a box too and would spoil the count of
    // one.
    for (const auto& s : win.dialogs.shown)
        if (s.kind == "information" || s.kind == "error") boxes << s.text;
    ASSERT_EQ(boxes.size(), 1) << boxes.join(" | ").toStdString();
    EXPECT_TRUE(boxes[0].startsWith("登録 2 件、更新 0 件、登録できず 2 件")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("noid.eml: このメールデータはDB更新できません")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("notes.txt: メールファイルではありません")) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains("one.eml"));
    EXPECT_EQ(win.w->statusText(), "登録 2 件、更新 0 件、登録できず 2 件");
    // The window's own boxes are its own again after the run.
    win.w->dialogs().information("after");
    EXPECT_EQ(win.dialogs.shown.last().text, "after");
}

// Closing the window mid-run stops before the next message: what was
// registered stays, nothing more is read or stored.
TEST(Intake, ClosingTheWindowDuringABatchStopsTheRun)
{
    Window win;
    QStringList files;
    for (int i = 0; i < 5; ++i) files << win.write(QStringLiteral("m%1.eml").arg(i), Message(QStringLiteral("m%1").arg(i)));
    QObject::connect(win.w->command("DBUpdate"), &QAction::triggered, [&] {
        if (win.registered.size() == 2) win.w->close();
    });
    win.dialogs.fileAnswers = {files};
    win.dialogs.answers = {Dialogs::Answer::Yes};
    win.w->MessageOpenExecute();
    EXPECT_TRUE(win.w->closed());
    EXPECT_EQ(win.registered, (QStringList{"m0", "m1"}));
    EXPECT_EQ(win.w->FIntakeRun, nullptr);
    EXPECT_NE(win.w->viewer().headerBox(7)->text(), "m3");  // nothing read after the close
    QSqlQuery count(win.w->Dm_Ldb->connection());
    ASSERT_TRUE(count.exec("select count(*) from Message_IdxTbl"));
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.value(0).toInt(), 2);
}

// A dropped local file is read when its turn comes, not with the drop.
TEST(Intake, DroppedFilesAreStreamedWhenHandled)
{
    Window win;
    const QString big = win.write("big.eml", Message("big") + QByteArray(600000, 'x') + "\r\n");
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(big)});
    const QList<TDroppedItem> items = DroppedItems(*data, nullptr);
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items[0].data.isEmpty());
    EXPECT_EQ(items[0].sourcePath, big);
    win.drop(data);
    EXPECT_EQ(win.w->viewer().headerBox(7)->text(), "big");
    QFile copy(win.w->mailDatFolder() + "/big.eml");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    QFile original(big);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
    // An empty file has nothing to read.
    auto* empty = new QMimeData;
    empty->setUrls({QUrl::fromLocalFile(win.write("empty.eml", ""))});
    win.drop(empty);
    EXPECT_EQ(win.dialogs.texts().last(), "** メール内容が読めませんでした **");
    delete data;
    delete empty;
}

// After a batch the lower pages show the last message's page, not an empty one.
TEST(Intake, AfterABatchTheLowerPagesShowTheLastMessage)
{
    Window win;
    const QByteArray withAttachment =
        "From: a@example.jp\r\nTo: b@example.jp\r\nSubject: att\r\nMessage-ID: <%1@example.jp>\r\n"
        "Date: Mon, 02 Jan 2023 12:34:56 +0900\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\ntext\r\n--b\r\nContent-Type: application/pdf\r\n"
        "Content-Disposition: attachment; filename=\"a.pdf\"\r\n\r\n%PDF\r\n--b--\r\n";
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << win.write(QStringLiteral("a%1.eml").arg(i), QByteArray(withAttachment).replace("%1", QByteArray::number(i)));
    win.w->show();
    win.dialogs.fileAnswers = {files};
    win.dialogs.answers = {Dialogs::Answer::Yes};
    win.w->MessageOpenExecute();
    EXPECT_EQ(win.w->viewer().headerBox(0)->text(), "<2@example.jp>");
    QTabWidget* pages = win.w->PageControl1;
    EXPECT_EQ(pages->currentIndex(), TFrmQlbx::PageAttach1);
    EXPECT_TRUE(pages->currentWidget()->isVisible());
    EXPECT_EQ(win.w->viewer().attachmentList(1)->count(), 1);
}

// The window's batch intake killed part-way, as a crash or a power cut would
// end it. The window runs in a child process (this program again, running
// the disabled test below with the store and files the parent names).
namespace {
constexpr char kKillDirVariable[] = "QUILLBOX_INTAKE_KILL_DIR";

// Sorted by name, so each child takes in the mails in the same order. The parent pads the numbers
// with zeros to keep that order numeric.
QStringList KillMessages(const QString& dir)
{
    QStringList files;
    for (const QFileInfo& f : QDir(dir + "/mails").entryInfoList({"*.eml"}, QDir::Files, QDir::Name))
        files << f.absoluteFilePath();
    return files;
}

// Counts complete messages through a store object of its own, without a window. It returns -1 when
// the query fails, which no check in the parent accepts as a valid count.
qint64 StoredCount(const QString& dbPath)
{
    TSettingsFields fields;
    fields.Ldb_Host1.clear();
    fields.Ldb_Path1 = dbPath;
    TPlainStoreHost host;
    TScriptedDialogs dialogs;
    // The settings, host and dialogs are declared before the store, so they are destroyed after
    // it.
    TDm_Ldb store(fields, host, dialogs);
    store.SetConnectionTarget();
    QSqlQuery q(store.connection());
    if (!q.exec("select count(*) from Message_IdxTbl join Message_DatTBL using (Message_ID, Message_Date)") || !q.next())
        return -1;
    return q.value(0).toLongLong();
}
} // namespace

// The disabled prefix keeps this out of normal runs; the parent starts it by name. Without the
// variable it stops at the first assertion, as it has no store to work on.
TEST(IntakeKill, DISABLED_ChildRunsOneBatchIntake)
{
    const QString dir = qEnvironmentVariable(kKillDirVariable);
    ASSERT_FALSE(dir.isEmpty());
    // Created without starting, so that the settings file can be written before start() and the
    // window comes up on the parent's store.
    TTestWindow child(false);
    TIniFile ini;
    ini.writeString("MailDB", "Server", "");
    ini.writeString("MailDB", "DBPath", dir + "/store.fdb");
    ASSERT_TRUE(ini.save(child.settingsFile()));
    child.start();
    child.dialogs.fileAnswers = {KillMessages(dir)};
    child.dialogs.answers = {Dialogs::Answer::Yes};
    child.w->MessageOpenExecute();
    // The parent looks for this text to know that the intake returned by itself.
    printf("intake done\n");
}

TEST(IntakeKill, EveryKillOfABatchIntakeLeavesAValidStore)
{
    EnsureWindowApp();
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("mails"));
    for (int i = 0; i < 600; ++i) {
        QByteArray m = Message(QStringLiteral("intake-kill-%1").arg(i));
        m += QByteArray("filler ").repeated(200 + (i % 9) * 400) + "\r\n";
        QFile f(dir.filePath(QStringLiteral("mails/m%1.eml").arg(i, 4, 10, QChar('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(m);
    }
    const QString db = dir.filePath("store.fdb");
    {
        QString error;
        ASSERT_TRUE(CreateStoreDatabase(ConnectionTargetFor({}, db), {}, &error)) << error.toStdString();
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kKillDirVariable, dir.path());
    auto startChild = [&](QProcess& p) {
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=IntakeKill.DISABLED_ChildRunsOneBatchIntake"});
        return p.waitForStarted();
    };
    // One whole intake, unkilled, sets the span the kills are spread over.
    QElapsedTimer whole;
    whole.start();
    {
        QProcess p;
        ASSERT_TRUE(startChild(p));
        ASSERT_TRUE(p.waitForFinished(600000));
        ASSERT_TRUE(p.readAll().contains("intake done"));
    }
    const qint64 wholeSpan = qMax<qint64>(whole.elapsed(), 1000);
    ASSERT_EQ(StoredCount(db), 600);
    // Then a fresh store, filled by intakes that are killed.
    QFile::remove(db);
    {
        QString error;
        ASSERT_TRUE(CreateStoreDatabase(ConnectionTargetFor({}, db), {}, &error)) << error.toStdString();
    }
    QRandomGenerator random(11);
    qint64 storedBefore = 0;
    bool sawPartial = false;
    qint64 span = wholeSpan;
    // Ten kills, and up to ten more while none has yet landed in the middle
    // of an intake: on a machine whose load changes, an intake may end
    // before its kill (then the store starts empty again and the kills
    // come sooner) or be killed before it wrote anything.
    for (int round = 0; round < 10 || (!sawPartial && round < 20); ++round) {
        QProcess p;
        QElapsedTimer took;
        took.start();
        ASSERT_TRUE(startChild(p));
        p.waitForFinished(static_cast<int>(span / 20 + random.bounded(span * 9 / 10)));
        const bool ended = p.state() != QProcess::Running;
        if (!ended) ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        p.waitForFinished();
        const TStoreValidation v = ValidateStore(ConnectionTargetFor({}, db));
        EXPECT_TRUE(v.clean()) << "round " << round << ": " << v.output.toStdString();
        const qint64 stored = StoredCount(db);
        EXPECT_GE(stored, storedBefore) << round;
        sawPartial = sawPartial || (stored > 0 && stored < 600);
        storedBefore = stored;
        if (ended && stored == 600 && !sawPartial) {
            span = qMax<qint64>(took.elapsed() * 4 / 5, 1000);
            QFile::remove(db);
            QString error;
            ASSERT_TRUE(CreateStoreDatabase(ConnectionTargetFor({}, db), {}, &error)) << error.toStdString();
            storedBefore = 0;
        }
    }
    EXPECT_TRUE(sawPartial) << "no kill landed in the middle of an intake";
}

// "フォルダを取り込む": a maildir chosen through the dialogs goes in as
// quillbox-cli import --maildir takes it, a second time as duplicates; the
// list's pop-up then writes the whole list to one mbox file.
TEST(Intake, FolderIntakeAndTheListsMboxExport)
{
    Window win;
    auto takeIn = [&] {
        win.dialogs.answers = {Dialogs::Answer::Yes};  // a folder, not an mbox file
        win.dialogs.pathAnswers = {win.path("Maildir")};
        win.dialogs.shown.clear();
        win.w->ArchiveOpenExecute();
    };
    for (const char* sub : {"cur", "new"}) QDir().mkpath(win.path(QStringLiteral("Maildir/") + sub));
    for (int i = 0; i < 3; ++i)
        win.write(QStringLiteral("Maildir/cur/%1:2,S").arg(i), Message(QStringLiteral("f%1").arg(i)));
    win.write("Maildir/new/no-id", Message("noid", false));

    takeIn();
    EXPECT_EQ(win.w->statusText(), QStringLiteral("登録 3 件、更新 0 件、登録できず 1 件"));
    // The refusal is named in the one report box, in import's words.
    ASSERT_FALSE(win.dialogs.shown.isEmpty());
    EXPECT_TRUE(win.dialogs.shown.last().text.contains("no-id")) << win.dialogs.shown.last().text.toStdString();
    EXPECT_TRUE(win.dialogs.shown.last().text.contains("このメールデータはDB更新できません"));
    takeIn();
    EXPECT_EQ(win.w->statusText(), QStringLiteral("登録 0 件、更新 0 件、登録済み 3 件、登録できず 1 件"));

    win.w->DBConnectExecute();
    ASSERT_TRUE(win.w->listOpen());
    win.dialogs.pathAnswers = {win.path("all.mbox")};
    win.w->ExportMboxExecute();
    EXPECT_EQ(win.w->statusText(), QStringLiteral("3 件を mbox ファイルに書き出しました"));
    QFile mbox(win.path("all.mbox"));
    ASSERT_TRUE(mbox.open(QIODevice::ReadOnly));
    const QByteArray bytes = mbox.readAll();
    EXPECT_EQ(bytes.count("\nFrom a@example.jp ") + (bytes.startsWith("From a@example.jp ") ? 1 : 0), 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(bytes.contains(Message(QStringLiteral("f%1").arg(i)))) << i;
}
