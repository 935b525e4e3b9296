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
#include <gtest/gtest.h>

namespace {
void EnsureApp()
{
    static int argc = 1;
    static char name[] = "test_sender_mailer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

// The key strokes are the X test extension's business (tested on the
// display below); here they are only counted.
struct TCountedKeys : IKeyStrokes {
    QString reason;
    int sent = 0;
    QString unavailableReason() override { return reason; }
    bool sendCtrlEnter() override { return ++sent, true; }
};

// An Outlook that knows one account and records what the run asks of it.
struct TRecordingOutlook : IOutlookAutomation {
    QString knownAccount;
    QStringList calls;

    struct TItem : IOutlookMailItem {
        QStringList& calls;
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
        void SetSendUsingAccount(IOutlookAccount&) override { calls << "account"; }
        void AddAttachment(const QString& p) override { calls << "attach " + p; }
        void Send() override { calls << "send"; }
    };
    struct TApp : IOutlookApplication {
        TRecordingOutlook& o;
        explicit TApp(TRecordingOutlook& owner) : o(owner) {}
        ~TApp() override { o.calls << "release"; }
        std::unique_ptr<IOutlookNamespace> GetNameSpace(const QString&) override { return nullptr; }
        std::unique_ptr<IOutlookMailItem> CreateItem(int kind) override
        {
            o.calls << QStringLiteral("createItem %1").arg(kind);
            return std::make_unique<TItem>(o.calls);
        }
        std::unique_ptr<IOutlookAccount> Account(const QString& name) override
        {
            if (name != o.knownAccount) throw TOutlookError(QStringLiteral("アカウント %1 が見つかりません").arg(name));
            return std::make_unique<IOutlookAccount>();
        }
    };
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
        events.log = [this](const TLogLine& l) { log << l; };
        job.mailer = TMailer::Thunderbird;
        job.thunderbirdPath = thunderbird.script;
        job.templateText = QStringLiteral("[$ToName]様\nB");
        job.subject = QStringLiteral("T");
        job.fromLine = QStringLiteral("s@example.jp");
        job.fromName = QStringLiteral("A");
    }
    QString file(const QString& name)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        return f.fileName();
    }
    TRunOutcome run(IOutlookAutomation* outlook = nullptr)
    {
        return RunMailerSendCommand(TMailerContext{job, dialogs, events, outlook ? *outlook : noOutlook, keys});
    }
};

QString Compose(const QString& to, const QString& tail)
{
    return QStringLiteral("from=A <s@example.jp>,to=") + to + u',' + tail;
}

TEST(MailerThunderbird, ArgumentListPerRecipient)
{
    TMailerRig t;
    const QString missing = t.dir.filePath("gone.pdf");
    const QString present = t.file("flyer.pdf");
    struct TCase {
        const char* what;
        QString row;
        QVector<TAttachmentFile> attachments;
        QString subject, body;
        QString compose;
    };
    const QList<TCase> cases = {
        {"no name: the address stands for it", "r@example.jp", {}, "T", "[$ToName]様\nB",
         Compose("r@example.jp <r@example.jp>", "subject=T,body=r@example.jp様\nB")},
        {"only the attachment that exists", "r@example.jp", {{"gone.pdf", missing}, {"flyer.pdf", present}}, "T", "B",
         Compose("r@example.jp <r@example.jp>", "subject=T,body=B,attachment='" + present + "'")},
        {"no attachment exists", "r@example.jp", {{"gone.pdf", missing}}, "T", "B",
         Compose("r@example.jp <r@example.jp>", "subject=T,body=B")},
        {">J plays no part", QStringLiteral("\"山田様\" <y@example.jp>>J"), {}, "T", "[$ToName]様",
         Compose(QStringLiteral("山田様 <y@example.jp>"), QStringLiteral("subject=T,body=山田様"))},
        {"commas, quotes and line breaks stay in the one argument; ～ normalised", "r@example.jp", {},
         QStringLiteral("件名～, \"x\""), "a, \"b\", 'c'\r\nto=x@evil.example",
         Compose("r@example.jp <r@example.jp>", QStringLiteral("subject=件名〜, \"x\",body=a, \"b\", 'c'\r\nto=x@evil.example"))},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMailerRig r;
        r.job.rows = {{c.row, true}};
        r.job.attachments = c.attachments;
        r.job.subject = c.subject;
        r.job.templateText = c.body;
        r.dialogs.answers = {Dialogs::Answer::Yes};
        const TRunOutcome out = r.run();
        EXPECT_EQ(out.end, TRunEnd::Done) << out.cause;
        const auto starts = r.thunderbird.starts();
        ASSERT_EQ(starts.size(), 1);
        EXPECT_EQ(starts[0], (QStringList{"-compose", c.compose}));
        EXPECT_EQ(r.keys.sent, 1);
    }
}

TEST(MailerThunderbird, RunHandsEveryCheckedRowAndLogsIt)
{
    TMailerRig t;
    t.job.rows = {{"a@example.jp", true}, {"skipped@example.jp", false}, {"\"\" <>", true}, {"c@example.jp", true}};
    t.dialogs.answers = {Dialogs::Answer::Yes};
    const TRunOutcome out = t.run();
    EXPECT_EQ(out.end, TRunEnd::Done);
    const auto starts = t.thunderbird.starts();
    ASSERT_EQ(starts.size(), 2);  // a row without an address after a send is passed over
    EXPECT_TRUE(starts[1][1].contains("to=c@example.jp <c@example.jp>"));
    EXPECT_TRUE(t.statuses.contains(QStringLiteral("メール送信中(4/4) TO:c@example.jp")));
    EXPECT_TRUE(t.statuses.contains(QStringLiteral("送信中 To:")));  // the name as given: none
    EXPECT_EQ(t.statuses.last(), QStringLiteral("メール送信完了"));
    EXPECT_EQ(t.dialogs.texts().last(), QStringLiteral("送信完了しました"));
    ASSERT_EQ(t.log.size(), 3);
    EXPECT_EQ(t.log[0].result, kHandedToMailer);
    EXPECT_EQ(t.log[1].result, QStringLiteral("スキップ"));
    EXPECT_EQ(t.log[2].address, "c@example.jp");
}

TEST(MailerThunderbird, ChecksThatEndTheRunBeforeAnythingStarts)
{
    TParameterList marker;
    marker.setValue("ThdrPath", kUnsetMarker);
    const QString pathMessage = QStringLiteral("Thunderbird.exeのパス設定をしてください");
    struct TCase {
        const char* what;
        std::function<void(TMailerRig&)> arrange;
        QString firstBox;  // after the question
    };
    const QList<TCase> cases = {
        {"Dummy Data", [&](TMailerRig& r) { r.job.thunderbirdPath = ThunderbirdPath(marker); }, pathMessage},
        {"blank path", [](TMailerRig& r) { r.job.thunderbirdPath = "  "; }, pathMessage},
        {"no file there", [](TMailerRig& r) { r.job.thunderbirdPath = r.dir.filePath("nothing"); }, pathMessage},
        {"no X11 session", [](TMailerRig& r) { r.keys.reason = "no display"; },
         QStringLiteral("Thunderbirdからの送信にはX11のセッションが必要です\r\nno display")},
        {"no sender address", [](TMailerRig& r) { r.job.fromLine = "<>"; }, QStringLiteral("送信元アドレスが設定できません")},
        {"no rows", [](TMailerRig& r) { r.job.rows.clear(); }, QStringLiteral("送信先アドレスが選択されていません")},
        {"first checked row without an address", [](TMailerRig& r) { r.job.rows.prepend({"\"X\" <>", true}); },
         QStringLiteral("送信できませんでした")},
        {"no checked row", [](TMailerRig& r) { r.job.rows[0].checked = false; }, QStringLiteral("送信できませんでした")},
        {"a row that would add a field to the compose request",
         [](TMailerRig& r) { r.job.rows = {{"\"x,attachment='/etc/passwd'\" <r@example.jp>", true}}; },
         QStringLiteral("ERROR\r\n") + kUnsafeRecipient},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMailerRig r;
        r.job.rows = {{"r@example.jp", true}};
        c.arrange(r);
        r.dialogs.answers = {Dialogs::Answer::Yes};
        const TRunOutcome out = r.run();
        EXPECT_NE(out.end, TRunEnd::Done);
        ASSERT_GE(r.dialogs.texts().size(), 2);
        EXPECT_EQ(r.dialogs.texts()[1], c.firstBox);
        EXPECT_TRUE(r.thunderbird.starts().isEmpty());
        EXPECT_EQ(r.keys.sent, 0);
    }
    // The real check: no display, no X test extension.
    EXPECT_FALSE(TXTestKeyStrokes(QByteArray()).unavailableReason().isEmpty());
    EXPECT_FALSE(TXTestKeyStrokes(":93").unavailableReason().isEmpty());
}

TEST(MailerThunderbird, AProgramThatCannotStartStopsTheRunWithError)
{
    TMailerRig t;
    t.job.thunderbirdPath = t.file("not-executable");
    t.job.rows = {{"a@example.jp", true}, {"b@example.jp", true}};
    t.dialogs.answers = {Dialogs::Answer::Yes};
    const TRunOutcome out = t.run();
    EXPECT_EQ(out.end, TRunEnd::FailedRecipient);
    EXPECT_EQ(out.failedRow, 1);
    ASSERT_EQ(t.dialogs.texts().size(), 3);
    EXPECT_TRUE(t.dialogs.texts()[1].startsWith(QStringLiteral("ERROR\r\n")));
    EXPECT_EQ(t.dialogs.texts()[2], QStringLiteral("送信できませんでした"));
    EXPECT_EQ(t.statuses.last(), QStringLiteral("メール送信異常"));
    EXPECT_EQ(t.keys.sent, 0);
    ASSERT_EQ(t.log.size(), 1);
    EXPECT_FALSE(t.log[0].ok);
}

// The window closing while Thunderbird (started by the run) is still open:
// the run ends, and Thunderbird with its compose windows is left running.
TEST(MailerThunderbird, ClosingDuringTheWaitLeavesThunderbirdRunning)
{
    TMailerRig t;
    const QString mark = t.dir.filePath("still-running");
    QFile script(t.dir.filePath("slow-thunderbird"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nsleep 1.5\ntouch '" + mark.toUtf8() + "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QElapsedTimer clock;
    clock.start();
    t.events.stopping = [&clock] { return clock.elapsed() > 300; };
    const TMailerContext ctx{t.job, t.dialogs, t.events, t.noOutlook, t.keys};
    EXPECT_FALSE(SendThroughThunderbird(ctx, "A", "s@example.jp", "r@example.jp", "", script.fileName()));
    EXPECT_LT(clock.elapsed(), 1400);
    EXPECT_TRUE(t.dialogs.shown.isEmpty());  // a closing window shows nothing
    Delay(2500);
    EXPECT_TRUE(QFile::exists(mark));
}

TEST(MailerOutlook, EndsWithItsFirstMessageWhereNoOutlookRuns)
{
    TMailerRig t;
    t.job.mailer = TMailer::Outlook;
    t.job.thunderbirdPath.clear();  // not looked at on this road
    t.job.rows = {{"a@example.jp", true}, {"b@example.jp", true}};
    t.dialogs.answers = {Dialogs::Answer::Yes};
    const TRunOutcome out = t.run();
    EXPECT_EQ(out.end, TRunEnd::FailedRecipient);
    ASSERT_EQ(t.dialogs.texts().size(), 3);
    EXPECT_TRUE(t.dialogs.texts()[1].startsWith(
        QStringLiteral("Outlookの動作環境が不安定です\r\nPCを再起動後、プログラムを実行してください\r\n")));
    EXPECT_EQ(t.dialogs.texts()[2], QStringLiteral("送信できませんでした"));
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
    t.job.attachments = {{"gone.pdf", t.dir.filePath("gone.pdf")}, {"flyer.pdf", t.file("flyer.pdf")}};
    t.job.rows = {{QStringLiteral("山田 <y@example.jp>"), true}};
    t.dialogs.answers = {Dialogs::Answer::Yes};
    EXPECT_EQ(t.run(&outlook).end, TRunEnd::Done);
    EXPECT_EQ(outlook.calls, (QStringList{"createItem 0", "recipient y@example.jp", QStringLiteral("subject 件名〜"),
                                          QStringLiteral("body 山田様\nB"), "account", "attach " + t.dir.filePath("flyer.pdf"),
                                          "send", "release"}));

    TMailerRig u;
    outlook.calls.clear();
    u.job.mailer = TMailer::Outlook;
    u.job.exchangerAccount = "home";
    u.job.rows = {{"a@example.jp", true}, {"b@example.jp", true}};
    u.dialogs.answers = {Dialogs::Answer::Yes};
    EXPECT_EQ(u.run(&outlook).end, TRunEnd::FailedRecipient);
    EXPECT_EQ(u.dialogs.texts().mid(1), (QStringList{QStringLiteral("アカウント home が見つかりません"), QStringLiteral("送信できませんでした")}));
    EXPECT_FALSE(outlook.calls.contains("send"));
    EXPECT_EQ(outlook.calls.count("createItem 0"), 1);  // the run stopped at the first recipient
}

TEST(MailerOutlook, ChoiceAsksForAServiceAddressAndAnAccount)
{
    struct TCase {
        QString address, account;
        int boxes;
    };
    const QList<TCase> cases = {{"me@OUTLOOK.JP", "work", 0}, {"\"Me\" <me@outlook.com>", "work", 0},
                                {"me@example.jp", "work", 1}, {"me@outlook.com", "  ", 1}, {"", "", 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        TScriptedDialogs d;
        CheckOutlookChoice(c.address, c.account, kOutlookMailDomains, d);
        EXPECT_EQ(d.texts().size(), c.boxes);
        if (c.account.trimmed().isEmpty()) {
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
