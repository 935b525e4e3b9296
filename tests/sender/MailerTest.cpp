// Sending through a desktop mailer: the Thunderbird argument list as a
// stand-in receives it, the checks that stop a run before anything starts,
// the Outlook road, and Ctrl+Enter reaching the focused window on the test
// display.
#include "QStringPrint.h"
#include "ThunderbirdStandIn.h"
#include "core/Delay.h"
#include "core/ParameterList.h"
#include "core/ScriptedDialogs.h"
#include "message/outlook/OutlookAutomation.h"
#include "sender/KeyStrokes.h"
#include "sender/MailerRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// The function-local statics make the first call build the one QCoreApplication and later calls do
// nothing, so tests may call it freely and in whatever order they run. The object is not deleted
// before the process ends.
void EnsureApp()
{
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are
    // static; plain locals would dangle once this function returns.
    static int argc = 1;
    static char name[] = "test_sender_mailer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

// The key strokes are the X test extension's business (tested on the
// display below); here they are only counted.
struct TCountedKeys : IKeyStrokes {
    // Empty means that key strokes are available; a test that puts text here makes the run refuse
    // and expects the text in the box.
    QString reason;
    int sent = 0;
    QString unavailableReason() override { return reason; }
    // The comma expression counts the stroke first and then returns true, so each call reports
    // success.
    bool sendCtrlEnter() override { return ++sent, true; }
};

// An Outlook that knows one account and records what the run asks of it.
struct TRecordingOutlook : IOutlookAutomation {
    // The one name that Account() accepts; another name makes it throw.
    QString knownAccount;
    // The items and the application object append to this same list by reference, so its order is
    // the order of calls across all of them.
    QStringList calls;

    // The reading half returns empty values and records nothing; the setters, AddAttachment() and
    // Send() leave a line, which is what the tests compare.
    struct TItem : IOutlookMailItem {
        QStringList& calls;
        // Holds a reference, not a copy: the recorder must outlive the items it hands out.
        explicit TItem(QStringList& c) : calls(c) {}
        QString GetProperty(const QString&) override { return {}; }
        QDateTime ReceivedTime() override { return {}; }
        QString Subject() override { return {}; }
        QString Body() override { return {}; }
        QString HtmlBody() override { return {}; }
        int AttachmentCount() override { return 0; }
        std::unique_ptr<IOutlookAttachment> Attachment(int) override { return nullptr; }
        void AddRecipient(const QString& a) override { calls << "recipient " + a; }
        void SetSubject(const QString& s) override { calls << "subject " + s; }
        void SetBody(const QString& b) override { calls << "body " + b; }
        // Records only that an account was set. That the right one was looked up shows through
        // Account(), which throws for a name other than knownAccount.
        void SetSendUsingAccount(IOutlookAccount&) override { calls << "account"; }
        void AddAttachment(const QString& p) override { calls << "attach " + p; }
        void Send() override { calls << "send"; }
    };
    struct TApp : IOutlookApplication {
        TRecordingOutlook& o;
        explicit TApp(TRecordingOutlook& owner) : o(owner) {}
        // The destructor leaves "release" in the list, so a test can check that the application
        // object was given up after the send and not before it.
        ~TApp() override { o.calls << "release"; }
        std::unique_ptr<IOutlookNamespace> GetNameSpace(const QString&) override { return nullptr; }
        std::unique_ptr<IOutlookMailItem> CreateItem(int kind) override
        {
            o.calls << QStringLiteral("createItem %1").arg(kind);
            return std::make_unique<TItem>(o.calls);
        }
        std::unique_ptr<IOutlookAccount> Account(const QString& name) override
        {
            // Throws before returning an account, and the text of the error carries the name asked
            // for; the failure test expects this text unchanged in the box.
            if (name != o.knownAccount) throw TOutlookError(QStringLiteral("アカウント %1 が見つかりません").arg(name));
            return std::make_unique<IOutlookAccount>();
        }
    };
    // Attaching and creating both hand out a fresh TApp over this recorder, so the call list does
    // not tell which of the two the run took.
    std::unique_ptr<IOutlookApplication> AttachRunning() override { return std::make_unique<TApp>(*this); }
    std::unique_ptr<IOutlookApplication> Create() override { return std::make_unique<TApp>(*this); }
};

struct TMailerRig {
    QTemporaryDir dir;
    TThunderbirdStandIn thunderbird{dir.path()};
    TScriptedDialogs dialogs;
    TCountedKeys keys;
    TNoOutlook noOutlook;
    TSendEvents events;
    QStringList statuses;
    QList<TLogLine> log;
    TMailerJob job;

    TMailerRig()
    {
        EnsureApp();
        // The run's waits shortened: what is handed over does not depend on them.
        events.wait = [](int ms) { Delay(std::uint32_t(std::min(ms, 20))); };
        events.status = [this](const QString& s) { statuses << s; };
        // Keeps the lines of kind Row and drops the others, so the size of the log equals the
        // number of rows reported.
        events.log = [this](const TLogLine& l) {
            if (l.kind == TLogLine::Kind::Row) log << l;
        };
        job.mailer = TMailer::Thunderbird;
        job.thunderbirdPath = thunderbird.script;
        job.templateText = QStringLiteral("[$ToName]様\nB");
        job.subject = QStringLiteral("T");
        job.fromLine = QStringLiteral("s@example.jp");
        job.fromName = QStringLiteral("A");
    }
    // Creates an empty file in the rig's directory and returns its path; the file is closed when f
    // goes out of scope. It gets no execute permission, which the test of a program that cannot
    // start relies on.
    QString file(const QString& name)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        return f.fileName();
    }
    // Without an argument the run meets TNoOutlook. The context is built for this one call from
    // the rig's own members, so changes a test makes to job, events or keys beforehand take
    // effect.
    TRunOutcome run(IOutlookAutomation* outlook = nullptr)
    {
        return RunMailerSendCommand(TMailerContext{job, dialogs, events, outlook ? *outlook : noOutlook, keys});
    }
};

QString Compose(const QString& to, const QString& subject)
{
    return QStringLiteral("from='A <s@example.jp>',to='") + to + QStringLiteral("',subject='") + subject
           + QStringLiteral("',format=2,message=<BODY>");
}

// The body goes in a file, so no comma, quote or line break of it reaches
// the compose request; quoted values carry commas; names with specials are
// quoted strings.
TEST(MailerThunderbird, ArgumentListPerRecipient)
{
    struct TCase {
        const char* what;
        QString row;
        QString subject, body;
        QString compose, sentBody;
    };
    // In the third case the subject's ～ must arrive as 〜, while the body keeps its quotes,
    // backslash and CR LF untouched. In the last case the name loses its single quotes and keeps
    // its double quotes, so its comma stays inside the quoted to value and no attachment field of
    // its own appears.
    const QList<TCase> cases = {
        {"no name: the bare address", "r@example.jp", "T", "[$ToName]様\nB", Compose("r@example.jp", "T"),
         QStringLiteral("r@example.jp様\nB")},
        {">J plays no part", QStringLiteral("\"山田様\" <y@example.jp>>J"), "T", "[$ToName]様",
         Compose(QStringLiteral("山田様 <y@example.jp>"), "T"), QStringLiteral("山田様")},
        {"commas, quotes and line breaks; ～ normalised", "r@example.jp", QStringLiteral("件名～, \"x\" 1,000円"),
         QStringLiteral("値段は1,000円、\"引用\" と 'single', \\\r\nto=x@evil.example"),
         Compose("r@example.jp", QStringLiteral("件名〜, \"x\" 1,000円")),
         QStringLiteral("値段は1,000円、\"引用\" と 'single', \\\r\nto=x@evil.example")},
        {"a name that would add a field stays one quoted name", "\"x,attachment='/etc/passwd'\" <r@example.jp>", "T", "B",
         Compose("\"x,attachment=/etc/passwd\" <r@example.jp>", "T"), "B"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so the recorded starts, bodies and key strokes begin at
        // nothing.
        TMailerRig r;
        r.job.rows = {{c.row, true}};
        r.job.subject = c.subject;
        r.job.templateText = c.body;
        // One Yes for the question asked before sending; these cases expect nothing else to be
        // asked.
        r.dialogs.answers = {Dialogs::Answer::Yes};
        const TRunOutcome out = r.run();
        EXPECT_EQ(out.end, TRunEnd::Done) << out.cause;
        const auto starts = r.thunderbird.starts();
        // These two are ASSERTs because the lines below index into the lists; with an EXPECT a
        // missing start would read past the end.
        ASSERT_EQ(starts.size(), 1);
        ASSERT_EQ(starts[0].size(), 2);
        EXPECT_EQ(starts[0][0], "-compose");
        EXPECT_EQ(TThunderbirdStandIn::WithoutBodyPath(starts[0][1]), c.compose);
        EXPECT_EQ(r.thunderbird.bodies(), QStringList{c.sentBody});
        EXPECT_EQ(r.keys.sent, 1);
    }
}

TEST(MailerThunderbird, AttachmentsGoAsFileUrlsAndAMissingOneStopsTheRunBeforeIt)
{
    TMailerRig t;
    // A name with a comma, a space, single quotes and kanji, each of which must be percent-encoded
    // to survive inside the quoted value: the comma becomes %2C, the space %20, the quote %27, and
    // 見 its three UTF-8 bytes %E8%A6%8B.
    const QString odd = t.file(QStringLiteral("見積, 'A'.pdf"));
    const QString missing = t.dir.filePath("gone.pdf");
    // Called directly, without the run's checks, to look at the argument alone. The missing file
    // comes first in the list on purpose.
    const QString arg = ThunderbirdComposeArgument("A", "s@example.jp", "", "r@example.jp", "T", "/b.txt",
                                                   {{"gone.pdf", missing}, {"odd", odd}});
    // The expected ending starts at the attachment field itself, so it leaves no room for gone.pdf
    // ahead of the other file in the same quoted value. The slash is excluded from the encoding to
    // keep the directory path readable as a path.
    EXPECT_TRUE(arg.endsWith(QStringLiteral(",attachment='file://") + QUrl::toPercentEncoding(t.dir.path(), "/")
                             + QStringLiteral("/%E8%A6%8B%E7%A9%8D%2C%20%27A%27.pdf'")))
        << arg;
    // The same attachments through the whole run: here the unreadable file is not passed over but
    // cancels the run before Thunderbird is started, and the box names it under 全体, the whole job,
    // and not under a row.
    t.job.rows = {{"r@example.jp", true}};
    t.job.attachments = {{"gone.pdf", missing}, {"odd", odd}};
    t.dialogs.answers = {Dialogs::Answer::Yes};
    EXPECT_EQ(t.run().end, TRunEnd::Cancelled);
    EXPECT_TRUE(t.thunderbird.starts().isEmpty());
    EXPECT_TRUE(t.dialogs.texts().last().contains(QStringLiteral("全体: 添付ファイル「gone.pdf」が読めません"))) << t.dialogs.texts().last();
}

TEST(MailerThunderbird, RunHandsEveryCheckedRowAndLogsIt)
{
    TMailerRig t;
    // Two rows that can be sent, an unchecked one and a checked one without an address, mixed so
    // that row numbers and the number of messages differ.
    t.job.rows = {{"a@example.jp", true}, {"skipped@example.jp", false}, {"\"\" <>", true}, {"c@example.jp", true}};
    t.dialogs.answers = {Dialogs::Answer::Yes, Dialogs::Answer::Yes};  // and go on without row 3
    const TRunOutcome out = t.run();
    EXPECT_EQ(out.end, TRunEnd::Done);
    const auto starts = t.thunderbird.starts();
    ASSERT_EQ(starts.size(), 2);  // the row without an address is left out
    EXPECT_TRUE(starts[1][1].contains("to='c@example.jp'"));
    EXPECT_TRUE(t.statuses.contains(QStringLiteral("メール送信中(4/4) TO:c@example.jp")));
    EXPECT_TRUE(t.statuses.contains(QStringLiteral("送信中 To:")));  // the name as given: none
    EXPECT_EQ(t.statuses.last(), QStringLiteral("メール送信完了"));
    EXPECT_EQ(t.dialogs.texts().last(), QStringLiteral("送信完了しました"));
    ASSERT_EQ(t.log.size(), 3);
    EXPECT_EQ(t.log[0].result, kHandedToMailer);
    EXPECT_EQ(t.log[1].result, kLogLeftOut);
    EXPECT_EQ(t.log[2].address, "c@example.jp");
}

TEST(MailerThunderbird, ChecksThatEndTheRunBeforeAnythingStarts)
{
    // Settings whose path still holds the marker for "not set". ThunderbirdPath() reads them, and
    // the run must answer as it does for a blank path.
    TParameterList marker;
    marker.setValue("ThdrPath", kUnsetMarker);
    const QString pathMessage = QStringLiteral("Thunderbird.exeのパス設定をしてください");
    struct TCase {
        const char* what;
        // Changes the working rig at one point, so that the box which follows can be put down to
        // that change.
        std::function<void(TMailerRig&)> arrange;
        QString firstBox;  // after the question
    };
    // The row without an address is put before a good one, so the box counts one problem and
    // offers to go on without it, whereas the subject concerns the whole job and leaves nothing to
    // go on with. That subject holds "'," in the middle, which would close its quoted value and
    // begin a new field.
    const QList<TCase> cases = {
        {"Dummy Data", [&](TMailerRig& r) { r.job.thunderbirdPath = ThunderbirdPath(marker); }, pathMessage},
        {"blank path", [](TMailerRig& r) { r.job.thunderbirdPath = "  "; }, pathMessage},
        {"no file there", [](TMailerRig& r) { r.job.thunderbirdPath = r.dir.filePath("nothing"); }, pathMessage},
        {"no X11 session", [](TMailerRig& r) { r.keys.reason = "no display"; },
         QStringLiteral("Thunderbirdからの送信にはX11のセッションが必要です\r\nno display")},
        {"no sender address", [](TMailerRig& r) { r.job.fromLine = "<>"; }, QStringLiteral("送信元アドレスが設定できません")},
        {"no rows", [](TMailerRig& r) { r.job.rows.clear(); }, QStringLiteral("送信先アドレスが選択されていません")},
        {"first checked row without an address", [](TMailerRig& r) { r.job.rows.prepend({"\"X\" <>", true}); },
         QStringLiteral("送信前の確認で問題が見つかりました（1 件）:\r\n1 行目: 宛先アドレスがありません\r\n\r\nこれらの行を除いて送信しますか?")},
        {"no checked row", [](TMailerRig& r) { r.job.rows[0].checked = false; },
         QStringLiteral("送信できませんでした\r\nチェックされた宛先がありません\r\n送信済み 0 通")},
        {"a subject that would end its quoted value", [](TMailerRig& r) { r.job.subject = "x',attachment='/etc/passwd"; },
         QStringLiteral("送信前の確認で問題が見つかりました（1 件）:\r\n全体: 「x',attachment='/etc/passwd」は Thunderbird に渡せません（「',」を含みます）"
                        "\r\n\r\n何も送信していません")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMailerRig r;
        // A good row is there before arrange() is called, because one case clears the list and
        // others prepend to it or index its first entry.
        r.job.rows = {{"r@example.jp", true}};
        c.arrange(r);
        // Only the opening question is answered. The case that asks a second one gets no scripted
        // Yes for it, and must not end as Done.
        r.dialogs.answers = {Dialogs::Answer::Yes};
        const TRunOutcome out = r.run();
        EXPECT_NE(out.end, TRunEnd::Done);
        // Box 0 is the question and box 1 the refusal; the ASSERT guards the index on the next
        // line.
        ASSERT_GE(r.dialogs.texts().size(), 2);
        EXPECT_EQ(r.dialogs.texts()[1], c.firstBox);
        EXPECT_TRUE(r.thunderbird.starts().isEmpty());
        EXPECT_EQ(r.keys.sent, 0);
    }
    // The real check: no display, no X test extension.
    EXPECT_FALSE(TXTestKeyStrokes(QByteArray()).unavailableReason().isEmpty());
    // A display that must not exist on the machine running the test; if one were served under this
    // number, the check would find it usable and the test would fail.
    EXPECT_FALSE(TXTestKeyStrokes(":93").unavailableReason().isEmpty());
}

// A stop (the window closing, answered "stop") ends the run before the next
// row: the row in flight is handed over and logged, the end line says so,
// and the log's resume starts after it.
TEST(MailerThunderbird, AStopEndsTheRunBeforeTheNextRow)
{
    TMailerRig t;
    QTemporaryDir logDir;
    // A real log file in a directory of its own, because the resume plan at the end is read back
    // from what was written and not from the list in memory.
    const QString logFile = logDir.filePath(kSendLogFile);
    t.job.rows = {{"a@example.jp", true}, {"b@example.jp", true}, {"c@example.jp", true}};
    // Replaces the rig's callback, so it has to fill t.log itself: the stop below depends on it.
    // The file gets every line, of whatever kind.
    t.events.log = [&](const TLogLine& l) {
        if (l.kind == TLogLine::Kind::Row) t.log << l;
        AppendSendLog(logFile, l);
    };
    // Turns true as soon as the first row is logged, which places the stop exactly between row 1
    // and row 2.
    t.events.stopping = [&t] { return !t.log.isEmpty(); };
    t.dialogs.answers = {Dialogs::Answer::Yes};
    const TRunOutcome out = t.run();
    EXPECT_EQ(out.end, TRunEnd::Stopped);
    EXPECT_EQ(t.thunderbird.starts().size(), 1);
    ASSERT_EQ(t.log.size(), 1);
    EXPECT_EQ(t.log[0].result, kHandedToMailer);
    EXPECT_EQ(t.statuses.last(), QStringLiteral("メール送信を中止しました（メーラーに渡した数 1）"));
    EXPECT_EQ(t.dialogs.texts().size(), 1) << "no report box for a stop";
    EXPECT_EQ(ReadResumePlan(logFile, {"a@example.jp", "b@example.jp", "c@example.jp"}).startRow, 2);
}

TEST(MailerThunderbird, AProgramThatCannotStartStopsTheRunWithError)
{
    TMailerRig t;
    // The file exists and so passes the check that stops "no file there"; it lacks execute
    // permission, so the failure comes only when the process is started.
    t.job.thunderbirdPath = t.file("not-executable");
    t.job.rows = {{"a@example.jp", true}, {"b@example.jp", true}};
    t.dialogs.answers = {Dialogs::Answer::Yes};
    const TRunOutcome out = t.run();
    EXPECT_EQ(out.end, TRunEnd::FailedRecipient);
    EXPECT_EQ(out.failedRow, 1);
    // Question, error, report: the error is shown by itself first and then again in the report,
    // under the row and address it belongs to.
    ASSERT_EQ(t.dialogs.texts().size(), 3);
    EXPECT_TRUE(t.dialogs.texts()[1].startsWith(QStringLiteral("ERROR\r\n")));
    EXPECT_TRUE(t.dialogs.texts()[2].startsWith(QStringLiteral("送信できませんでした\r\n1 行目 a@example.jp\r\nERROR\r\n")))
        << t.dialogs.texts()[2];
    EXPECT_EQ(t.statuses.last(), QStringLiteral("メール送信異常"));
    // With no process started there is no compose window, and a stroke sent now would go to
    // whatever window has the focus.
    EXPECT_EQ(t.keys.sent, 0);
    // One failed line for two rows: the second was not tried.
    ASSERT_EQ(t.log.size(), 1);
    EXPECT_FALSE(t.log[0].ok);
}

// A stop while Thunderbird (started by the run) is still open: Ctrl+Enter
// has gone, so the row counts as handed over (a resume must not send it
// again), the wait ends, and Thunderbird with its windows is left running.
TEST(MailerThunderbird, AStopDuringTheWaitCountsTheRowHandedOverAndLeavesThunderbirdRunning)
{
    TMailerRig t;
    // The script creates this file after its sleep, so finding it later proves that the process
    // lived past the stop.
    const QString mark = t.dir.filePath("still-running");
    QFile script(t.dir.filePath("slow-thunderbird"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nsleep 1.5\ntouch '" + mark.toUtf8() + "'\n");
    // Closed before the start: this flushes the buffer, and Linux refuses to execute a file that
    // is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QElapsedTimer clock;
    clock.start();
    // The rig cuts each wait to 20 ms at most, so by 300 ms the key stroke is long gone, while the
    // script sleeps until 1500 ms. The stop therefore falls in the wait for the process to end.
    t.events.stopping = [&clock] { return clock.elapsed() > 300; };
    // Goes past the run and its checks to the step for one recipient, whose return value says
    // whether the row counts as handed over.
    const TMailerContext ctx{t.job, t.dialogs, t.events, t.noOutlook, t.keys};
    EXPECT_TRUE(SendThroughThunderbird(ctx, "A", "s@example.jp", "r@example.jp", "", script.fileName()));
    EXPECT_EQ(t.keys.sent, 1);
    // Below the script's 1500 ms: the call came back because of the stop and not because the
    // process had ended.
    EXPECT_LT(clock.elapsed(), 1400);
    EXPECT_TRUE(t.dialogs.shown.isEmpty());
    // Long enough for the 1.5 s sleep to finish with a margin, whatever time has passed already; a
    // shorter wait could miss the file and report a killed process.
    Delay(2500);
    EXPECT_TRUE(QFile::exists(mark));
}

// run() gets no Outlook here, so the rig's TNoOutlook stands behind this road and its first use
// fails.
TEST(MailerOutlook, EndsWithItsFirstMessageWhereNoOutlookRuns)
{
    TMailerRig t;
    t.job.mailer = TMailer::Outlook;
    t.job.thunderbirdPath.clear();  // not looked at on this road
    t.job.rows = {{"a@example.jp", true}, {"b@example.jp", true}};
    t.dialogs.answers = {Dialogs::Answer::Yes};
    const TRunOutcome out = t.run();
    EXPECT_EQ(out.end, TRunEnd::FailedRecipient);
    // The question, the message about Outlook, and the report naming row 1.
    ASSERT_EQ(t.dialogs.texts().size(), 3);
    EXPECT_TRUE(t.dialogs.texts()[1].startsWith(
        QStringLiteral("Outlookの動作環境が不安定です\r\nPCを再起動後、プログラムを実行してください\r\n")));
    EXPECT_TRUE(t.dialogs.texts()[2].startsWith(QStringLiteral("送信できませんでした\r\n1 行目 a@example.jp\r\n")));
    EXPECT_EQ(t.statuses.last(), QStringLiteral("メール送信異常"));
    ASSERT_EQ(t.log.size(), 1);  // the first failure stops the run
}

TEST(MailerOutlook, CallsInOrderAndAnUnknownAccountFailsWithOutlooksText)
{
    TMailerRig t;
    TRecordingOutlook outlook;
    outlook.knownAccount = "work";
    t.job.mailer = TMailer::Outlook;
    t.job.exchangerAccount = "work";
    t.job.subject = QStringLiteral("件名～");
    t.job.attachments = {{"flyer.pdf", t.file("flyer.pdf")}};
    // The name goes into the body, through the placeholder, but the recipient is set as the bare
    // address.
    t.job.rows = {{QStringLiteral("山田 <y@example.jp>"), true}};
    t.dialogs.answers = {Dialogs::Answer::Yes};
    EXPECT_EQ(t.run(&outlook).end, TRunEnd::Done);
    // Compares the whole list, so an extra call or a changed order fails as well: the account and
    // the attachment must be set before the send, and the application object must live until after
    // it. The ～ of the subject arrives as 〜, as on the Thunderbird road.
    EXPECT_EQ(outlook.calls, (QStringList{"createItem 0", "recipient y@example.jp", QStringLiteral("subject 件名〜"),
                                          QStringLiteral("body 山田様\nB"), "account", "attach " + t.dir.filePath("flyer.pdf"),
                                          "send", "release"}));

    TMailerRig u;
    // The recorder is shared by both runs; without this the "send" of the first would fail the
    // check below. It still knows only "work", so "home" throws.
    outlook.calls.clear();
    u.job.mailer = TMailer::Outlook;
    u.job.exchangerAccount = "home";
    u.job.rows = {{"a@example.jp", true}, {"b@example.jp", true}};
    u.dialogs.answers = {Dialogs::Answer::Yes};
    EXPECT_EQ(u.run(&outlook).end, TRunEnd::FailedRecipient);
    ASSERT_EQ(u.dialogs.texts().size(), 3);
    EXPECT_EQ(u.dialogs.texts()[1], QStringLiteral("アカウント home が見つかりません"));
    EXPECT_EQ(u.dialogs.texts()[2], QStringLiteral("送信できませんでした\r\n1 行目 a@example.jp\r\nアカウント home が見つかりません\r\n送信済み 0 通"));
    EXPECT_FALSE(outlook.calls.contains("send"));
    // The item was already created when the account lookup failed, hence one and not none; a
    // second would mean that the run went on to row 2.
    EXPECT_EQ(outlook.calls.count("createItem 0"), 1);  // the run stopped at the first recipient
}

TEST(MailerOutlook, ChoiceAsksForAServiceAddressAndAnAccount)
{
    struct TCase {
        QString address, account;
        int boxes;
    };
    // The domain matches in any case and inside a name with angle brackets, and an account of
    // blanks counts as empty. The last entry expects two boxes: a bad address does not keep the
    // account from being checked.
    const QList<TCase> cases = {{"me@OUTLOOK.JP", "work", 0}, {"\"Me\" <me@outlook.com>", "work", 0},
                                {"me@example.jp", "work", 1}, {"me@outlook.com", "  ", 1}, {"", "", 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        TScriptedDialogs d;
        CheckOutlookChoice(c.address, c.account, kOutlookMailDomains, d);
        EXPECT_EQ(d.texts().size(), c.boxes);
        if (c.account.trimmed().isEmpty()) {
            // The account is checked after the address, so its box is the last one whether one or
            // two were shown.
            EXPECT_EQ(d.texts().last(), QStringLiteral("Exchanger Account Name:を入力してください"));
        }
    }
}

// On the test display: a window that has the focus receives Ctrl+Enter one
// second after the compose request starts, and the run goes on when it ends.
TEST(MailerThunderbird, CtrlEnterReachesTheFocusedComposeWindow)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script runs under xvfb-run)";
    EnsureApp();
    TXTestKeyStrokes keys;
    ASSERT_EQ(keys.unavailableReason(), QString());
    QTemporaryDir dir;
    const QString record = dir.filePath("record");
    // The child process inherits the environment, so both variables must be set before it is
    // started. This process has only a QCoreApplication, which loads no platform plugin, so the
    // second one matters to the child alone.
    qputenv("QUILLBOX_COMPOSE_RECORD", record.toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    TMailerJob job;
    job.templateText = QStringLiteral("本文");
    job.subject = QStringLiteral("件名");
    TScriptedDialogs dialogs;
    TSendEvents events;  // the real waits
    QStringList statuses;
    events.status = [&](const QString& s) { statuses << s; };
    TNoOutlook outlook;
    const TMailerContext ctx{job, dialogs, events, outlook, keys};
    EXPECT_TRUE(SendThroughThunderbird(ctx, "A", "s@example.jp", "r@example.jp", "", QStringLiteral(QUILLBOX_COMPOSE_STANDIN)))
        << dialogs.texts().join(" | ");
    EXPECT_TRUE(TerminateState);
    EXPECT_EQ(statuses.last(), QString());  // the process end clears the panel
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("args:-compose")) << text.constData();
    EXPECT_TRUE(text.contains("ctrl+enter\n")) << text.constData();
}
} // namespace
