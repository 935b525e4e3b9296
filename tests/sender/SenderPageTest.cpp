#include "QStringPrint.h"
#include "../app/WindowTestSupport.h"
#include "SmtpServerFixture.h"
#include "ThunderbirdStandIn.h"
#include "core/IniFile.h"
#include "sender/RtfDocument.h"
#include "sender/ui/SenderPanels.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {
const QByteArray kBom("\xEF\xBB\xBF");
const QByteArray kBody("{\\rtf1\\ansi{\\b [$ToName]}\\u27096?\\par}");

// One plain SMTP server named "plain" on a free loopback port, started: its
// port, or 0 with the reason.
int StartPlainServer(TSmtpServers& servers, QString* error)
{
    const int port = TSmtpServers::FreePort();
    servers.add("plain", {{"host", "127.0.0.1"}, {"port", port}, {"mode", "plain"}});
    return servers.start(error) ? port : 0;
}

struct TSenderWindow : TTestWindow {
    // connection, condition: more lines of those sections of the settings file.
    explicit TSenderWindow(const QByteArray& bodyRtf = kBody,
                           const QByteArray& connection = {}, const QByteArray& condition = {})
        : TTestWindow(false)
    {
        QFile ini(settingsFile());
        ini.open(QIODevice::WriteOnly);
        ini.write("[Connection]\r\nMyMailAddress=me@example.jp\r\nFromName=幹事\r\n" + connection +
                  "[Condition]\r\n" + condition + "[ADCondition]\r\nADRS0=1\r\nADRS1=0\r\n");
        ini.close();
        QFile list(folders.personal + "/$MailAddressList.txt");
        list.open(QIODevice::WriteOnly);
        list.write(kBom + "me@example.jp\r\n" + QStringLiteral("山田 <yamada@example.jp>>J").toUtf8() + "\r\n");
        list.close();
        QFile body(folders.personal + "/$MailBody.rtf");
        body.open(QIODevice::WriteOnly);
        body.write(bodyRtf);
        body.close();
        start();
        panel = w->findChild<TAddressPanel*>();
        header = w->findChild<TSenderHeader*>();
    }
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < panel->CheckListBox1->count(); ++i) out << panel->CheckListBox1->item(i)->text();
        return out;
    }
    // Unchecks the list and adds rows to send, checked.
    void sendTo(const QStringList& rows)
    {
        for (int i = 0; i < panel->CheckListBox1->count(); ++i) panel->CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
        for (const QString& r : rows) {
            panel->Edit12->setText(r);
            panel->Button18->click();
            panel->CheckListBox1->item(panel->CheckListBox1->count() - 1)->setCheckState(Qt::Checked);
        }
    }
    void useServer(int port)
    {
        header->Edit17->setText("127.0.0.1");
        header->Edit18->setText(QString::number(port));
        header->Edit14->setText(QStringLiteral("ご案内"));
    }
    QString log() const
    {
        QFile f(folders.personal + "/$MailSendLog.txt");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    TAddressPanel* panel = nullptr;
    TSenderHeader* header = nullptr;
};

QStringList Recipients(const TSmtpServers& servers, const QString& out)
{
    QStringList to;
    for (const auto& m : servers.received(out)) to << m.envelope["to"].toArray().first().toString();
    return to;
}

TEST(SenderPage, RestoresListChecksTemplateAndFields)
{
    TSenderWindow t;
    ASSERT_TRUE(t.panel && t.header);
    t.w->command("MLSender")->trigger();
    EXPECT_EQ(t.w->Panel1->currentWidget(), t.panel);
    EXPECT_EQ(t.rows(), (QStringList{"me@example.jp", QStringLiteral("山田 <yamada@example.jp>>J")}));
    EXPECT_EQ(t.panel->Button17->text(), QStringLiteral("全選択"));
    EXPECT_EQ(t.header->Edit13->text(), "me@example.jp");
    EXPECT_EQ(t.header->Edit15->text(), QStringLiteral("幹事"));
    EXPECT_EQ(t.w->senderPage().bodyEditor()->toPlainText(), QStringLiteral("[$ToName]様"));
    t.w->senderPage().bodyEditor()->show();
    t.w->resize(1200, 800);
    t.w->show();
    t.w->grab().save("/tmp/quillbox-sender-page.png");
}

TEST(SenderPage, ListCommands)
{
    TSenderWindow t;
    t.panel->Edit12->setText(" a@example.jp ");
    EXPECT_TRUE(t.panel->Button18->isEnabled());
    t.panel->Button18->click();
    t.panel->Button18->click();  // the same line again: nothing
    EXPECT_EQ(t.rows().size(), 3);
    t.panel->CheckListBox1->setCurrentRow(0);
    t.panel->Button4->setEnabled(true);  // as entering the list does
    t.panel->Button4->click();
    ASSERT_FALSE(t.dialogs.texts().isEmpty());
    EXPECT_EQ(t.dialogs.texts().last(), QStringLiteral("My MailAddressは削除できません"));
    t.dialogs.answers = {Dialogs::Answer::Yes};
    t.panel->Button3->click();
    EXPECT_EQ(t.rows(), QStringList{"me@example.jp"});

    // A Shift_JIS file is refused and the list stays.
    t.dialogs.fileAnswers = {{t.write("sjis.txt", "\x8E\x52\x93\x63 <a@example.jp>\r\n")}};
    t.panel->Button14->click();
    ASSERT_FALSE(t.dialogs.texts().isEmpty());
    EXPECT_EQ(t.dialogs.texts().last(), QStringLiteral("utf-8文字コードセットで保存してください"));
    EXPECT_EQ(t.rows(), QStringList{"me@example.jp"});
    t.dialogs.fileAnswers = {{t.write("list.txt", "x@example.jp\r\n\r\ny@example.jp\r\n")}};
    t.panel->Button14->click();
    EXPECT_EQ(t.rows(), (QStringList{"x@example.jp", "y@example.jp"}));
}

TEST(SenderPage, TemplateSavesAsRtfAndPlaceholdersInsert)
{
    TSenderWindow t;
    t.w->senderPage().bodyEditor()->moveCursor(QTextCursor::End);
    t.w->InsertC3Execute();
    const QString out = t.path("body.rtf");
    t.dialogs.pathAnswers = {out};
    t.header->Button23->click();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TRtfDocument doc;
    ASSERT_TRUE(ReadRtf(f.readAll(), &doc));
    EXPECT_EQ(doc.plainText(), QStringLiteral("[$ToName]様 [$FrmAddress] "));
    ASSERT_FALSE(doc.runs.isEmpty());
    EXPECT_TRUE(doc.runs.first().format.bold);
}

TEST(SenderPage, ShutdownKeepsChecksListAndTemplate)
{
    TSenderWindow t;
    t.panel->Button17->click();  // 全選択
    t.w->close();
    QFile ini(t.settingsFile());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("ADRS1=1")) << text.constData();
    QFile body(t.folders.personal + "/$MailBody.rtf");
    ASSERT_TRUE(body.open(QIODevice::ReadOnly));
    TRtfDocument doc;
    ASSERT_TRUE(ReadRtf(body.readAll(), &doc));
    EXPECT_EQ(doc.plainText(), QStringLiteral("[$ToName]様"));
}
// A damaged "$MailBody.rtf" does not end the window at start-up: it is left
// out, as an unreadable one is.
TEST(SenderPage, DamagedTemplateIsLeftOutAtStartUp)
{
    QFile damaged(QUILLBOX_FIXTURES_DIR "/rtf-damaged/bin-2147483647-in-font-table-cp932.rtf");
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    const QByteArray bytes = damaged.readAll();
    TSenderWindow t(bytes);
    ASSERT_TRUE(t.panel && t.header);
    EXPECT_TRUE(t.w->senderPage().bodyEditor()->toPlainText().isEmpty());
    EXPECT_EQ(t.rows().size(), 2) << "the rest of the sender page is restored";
    EXPECT_TRUE(t.w->statusText().contains(QStringLiteral("ファイルはそのまま残します"))) << t.w->statusText();
    // The empty editor is not written over the user's file at shutdown...
    const QString file = t.folders.personal + "/$MailBody.rtf";
    t.w->close();
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes);
    kept.close();
    // ...but what the user writes there is.
    t.start();
    t.w->senderPage().bodyEditor()->setPlainText(QStringLiteral("新しい本文"));
    t.w->close();
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    TRtfDocument doc;
    ASSERT_TRUE(ReadRtf(kept.readAll(), &doc));
    EXPECT_EQ(doc.plainText(), QStringLiteral("新しい本文"));
}

// A Shift_JIS text template is read in the settings' code page, and the
// status bar says so.
TEST(SenderPage, ATemplateThatIsNotUtf8IsReadInTheCodePage)
{
    TSenderWindow t(kBody, {}, "AnsiCodePage=932\r\n");
    t.dialogs.fileAnswers = {{t.write("sjis.txt", "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd")}};
    t.header->Button22->click();
    EXPECT_EQ(t.w->senderPage().bodyEditor()->toPlainText(), QStringLiteral("こんにちは"));
    EXPECT_EQ(t.w->statusText(), QStringLiteral("テンプレートはUTF-8ではないため、コードページ 932 として読みました"));
}

// "SMTP 送信" in the window: the questions, the waits, the copy, the log.
TEST(SenderPage, SendsThroughALoopbackServer)
{
    TSmtpServers servers;
    QString error;
    const int port = StartPlainServer(servers, &error);
    ASSERT_NE(port, 0) << error;
    TSenderWindow t;
    t.header->Edit17->setText("127.0.0.1");
    t.header->Edit18->setText(QString::number(port));
    t.header->Edit14->setText(QStringLiteral("ご案内"));
    t.header->Utf8On->setChecked(true);
    t.dialogs.answers = {Dialogs::Answer::Yes};
    t.header->Button11->click();
    EXPECT_TRUE(t.header->Button11->isEnabled());
    EXPECT_EQ(t.w->statusText(), QStringLiteral("メール送信完了"));
    EXPECT_EQ(t.dialogs.texts().last(), QStringLiteral("送信完了しました"));
    const auto got = servers.received("plain");
    ASSERT_EQ(got.size(), 1);  // the checked row is the sender's own: no copy
    EXPECT_TRUE(got[0].eml.contains("charset=UTF-8"));
    QFile log(t.folders.personal + "/$MailSendLog.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("\tme@example.jp\t"));
}

// Closing the window during a run asks: "No" goes on; "Yes" stops after the
// message in flight, logs the stop and closes. Nothing more goes out, not
// the copy either (a window that closed at once used to send every row
// left, without the waits).
TEST(SenderPage, ClosingDuringASendAsksAndStopsAfterTheMessageInFlight)
{
    TSmtpServers servers;
    QString error;
    const int port = StartPlainServer(servers, &error);
    ASSERT_NE(port, 0) << error;
    TSenderWindow t;
    t.useServer(port);
    t.sendTo({"a@example.jp", "b@example.jp", "c@example.jp"});
    t.dialogs.answers = {Dialogs::Answer::Yes, Dialogs::Answer::No, Dialogs::Answer::Yes};
    QTimer::singleShot(2000, t.w.get(), [&] { t.w->close(); });  // in the wait before a: go on
    QTimer::singleShot(7000, t.w.get(), [&] { t.w->close(); });  // a has gone: stop
    t.header->Button11->click();
    EXPECT_FALSE(t.w->closed()) << "not while the run goes on";
    QCoreApplication::processEvents();
    EXPECT_TRUE(t.w->closed());
    EXPECT_EQ(t.dialogs.texts().count(QStringLiteral("メールを送信中です。\r\n送信を中止してウィンドウを閉じますか?\r\n"
                                                     "（送信中のメッセージを送り終えてから止めます）")),
              2);
    EXPECT_EQ(Recipients(servers, "plain"), QStringList{"a@example.jp"});
    EXPECT_TRUE(t.log().contains(QStringLiteral("\tend\t\t中止\t"))) << t.log();
}

// After a failure the box names the row, the address, the count sent and
// the kind of refusal; the page offers "N 行目から再開" from the log, and a
// run from the first row asks first.
TEST(SenderPage, AFailureIsNamedAndTheRunResumesFromTheLog)
{
    TSmtpServers servers;
    QString error;
    const int port = StartPlainServer(servers, &error);
    ASSERT_NE(port, 0) << error;
    TSenderWindow t;
    t.useServer(port);
    t.sendTo({"a@example.jp", "greylist-w@example.jp"});
    EXPECT_TRUE(t.header->ResumeSmtp->isHidden());
    t.dialogs.answers = {Dialogs::Answer::Yes};
    t.header->Button11->click();
    const QString box = t.dialogs.texts().last();
    EXPECT_TRUE(box.startsWith(QStringLiteral("送信できませんでした（1）\r\n4 行目 greylist-w@example.jp\r\n宛先が拒否されました"))) << box;
    EXPECT_TRUE(box.contains(QStringLiteral("一時的な拒否 (451)"))) << box;
    EXPECT_TRUE(box.contains(QStringLiteral("送信済み 1 通"))) << box;
    EXPECT_TRUE(box.contains(QStringLiteral("「4 行目から再開」"))) << box;
    EXPECT_FALSE(t.header->ResumeSmtp->isHidden());
    EXPECT_EQ(t.header->ResumeSmtp->text(), QStringLiteral("4 行目から再開"));
    EXPECT_EQ(t.header->ResumeMailer->text(), QStringLiteral("4 行目から再開"));

    t.dialogs.answers = {Dialogs::Answer::No};
    t.header->Button11->click();
    EXPECT_TRUE(t.dialogs.texts().last().endsWith(QStringLiteral("最初の行から送信しますか?"))) << t.dialogs.texts().last();
    EXPECT_EQ(Recipients(servers, "plain"), QStringList{"a@example.jp"});

    t.dialogs.answers = {Dialogs::Answer::Yes};
    t.header->ResumeSmtp->click();
    EXPECT_EQ(t.dialogs.texts().last(), QStringLiteral("送信完了しました"));
    EXPECT_EQ(Recipients(servers, "plain"), (QStringList{"a@example.jp", "greylist-w@example.jp", "me@example.jp"}));
    EXPECT_TRUE(t.header->ResumeSmtp->isHidden());
}
} // namespace

namespace {
QRadioButton* Outlook(const TSenderWindow& t) { return t.header->MailerOutlook; }
QRadioButton* Thunderbird(const TSenderWindow& t) { return t.header->MailerThunderbird; }
} // namespace

// The page "メーラー送信": the choice, the account box and what is kept.
TEST(SenderPage, MailerChoiceAccountAndTabAreKept)
{
    TSenderWindow t(kBody, "MailerIndx=0\r\nMail_Tabindx=0\r\n");  // Outlook chosen, no account
    EXPECT_TRUE(Outlook(t)->isChecked());
    EXPECT_TRUE(t.header->Edit16->isEnabled());
    EXPECT_EQ(t.header->RadioGroup1->toolTip(), QStringLiteral("環境で動作している送信メーラーを選択してください。"));

    t.header->Edit16->setText("work");
    t.header->Edit16->clear();  // a blank account switches to Thunderbird
    EXPECT_TRUE(Thunderbird(t)->isChecked());
    EXPECT_FALSE(t.header->Edit16->isEnabled());
    EXPECT_FALSE(t.header->Label16->isEnabled());

    const int before = int(t.dialogs.shown.size());
    Outlook(t)->click();  // me@example.jp is no Outlook address, and the account is blank
    EXPECT_TRUE(t.header->Edit16->isEnabled());
    const QStringList boxes = t.dialogs.texts().mid(before);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].contains("outlook.jp") && boxes[0].contains("outlook.com")) << boxes[0];
    EXPECT_EQ(boxes[1], QStringLiteral("Exchanger Account Name:を入力してください"));

    t.header->Edit16->setText(QStringLiteral("仕事用"));
    Thunderbird(t)->click();
    t.header->MethodTabs->setCurrentIndex(1);
    t.w->close();
    QFile ini(t.settingsFile());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(text.contains("MailerIndx=1")) << text;
    EXPECT_TRUE(text.contains(QStringLiteral("ExchangerAccount=仕事用"))) << text;
    EXPECT_TRUE(text.contains("Mail_Tabindx=1")) << text;

    t.start();  // the next run of the program
    t.header = t.w->findChild<TSenderHeader*>();
    EXPECT_TRUE(Thunderbird(t)->isChecked());
    EXPECT_FALSE(t.header->Edit16->isEnabled());
    EXPECT_EQ(t.header->Edit16->text(), QStringLiteral("仕事用"));
    EXPECT_EQ(t.header->MethodTabs->currentIndex(), 1);
    EXPECT_EQ(t.dialogs.texts().size(), before + 2);  // restoring the choice asks nothing
}

// "メーラーから送信" with Outlook: nothing answers here, so the first
// recipient ends with Outlook's first message and the run fails.
TEST(SenderPage, MailerRunThroughOutlookEndsWithItsFirstMessage)
{
    TSenderWindow t(kBody, "MailerIndx=0\r\n");
    t.header->Edit16->setText("work");
    t.header->Edit14->setText(QStringLiteral("ご案内"));
    t.dialogs.answers = {Dialogs::Answer::Yes};
    t.header->Button9->click();
    EXPECT_TRUE(t.header->Button9->isEnabled());
    const QStringList boxes = t.dialogs.texts();
    ASSERT_EQ(boxes.size(), 3) << boxes.join(" | ");
    EXPECT_EQ(boxes[0], QStringLiteral("[メーラーから送信ボタン］がおされました\r\nこのまま処理を続けますか?"));
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("Outlookの動作環境が不安定です\r\nPCを再起動後、プログラムを実行してください")));
    EXPECT_TRUE(boxes[2].startsWith(QStringLiteral("送信できませんでした\r\n1 行目 me@example.jp\r\nOutlookの動作環境が不安定です"))) << boxes[2];
    EXPECT_EQ(t.w->statusText(), QStringLiteral("メール送信異常"));
    QFile log(t.folders.personal + "/$MailSendLog.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("\tme@example.jp\t"));
}

// With Thunderbird chosen and ThdrPath naming the stand-in: one compose
// request for the checked row, Ctrl+Enter on the display, the log line.
TEST(SenderPage, MailerRunHandsTheCheckedRowToThunderbird)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script runs under xvfb-run)";
    TSenderWindow t;
    TThunderbirdStandIn thunderbird(t.dir.path());
    t.w->FSettings.Params.setValue("ThdrPath", " " + thunderbird.script + " ");
    t.header->MailerThunderbird->click();
    t.header->Edit14->setText(QStringLiteral("ご案内"));
    t.dialogs.answers = {Dialogs::Answer::Yes};
    t.header->Button9->click();
    EXPECT_EQ(t.dialogs.texts().last(), QStringLiteral("送信完了しました")) << t.dialogs.texts().join(" | ");
    EXPECT_EQ(t.w->statusText(), QStringLiteral("メール送信完了"));
    const auto starts = thunderbird.starts();
    ASSERT_EQ(starts.size(), 1);
    ASSERT_EQ(starts[0].size(), 2);
    EXPECT_EQ(TThunderbirdStandIn::WithoutBodyPath(starts[0][1]),
              QStringLiteral("from='幹事 <me@example.jp>',to='me@example.jp',subject='ご案内',format=2,message=<BODY>"));
    EXPECT_EQ(thunderbird.bodies(), QStringList{QStringLiteral("me@example.jp様")});
    QFile log(t.folders.personal + "/$MailSendLog.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("\tme@example.jp\tメーラーに渡しました")));
}

namespace {
// A session bus nobody can find: the credential store cannot be asked.
struct TNoSessionBus {
    QTemporaryDir runtime;
    QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS"), dir = qgetenv("XDG_RUNTIME_DIR");
    TNoSessionBus()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    ~TNoSessionBus()
    {
        if (!bus.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        if (dir.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
        else qputenv("XDG_RUNTIME_DIR", dir);
    }
};
} // namespace

// Until the user has chosen, the page opens on a road that can work here:
// direct sending, or Thunderbird when ThdrPath names an installed program.
// A saved choice, Outlook's too, is kept.
TEST(SenderPage, FirstStartOpensOnARoadThatWorksHere)
{
    struct Case {
        const char* name;
        bool thunderbirdInstalled;
        QByteArray saved;
        int tab;
        bool outlook;
    };
    const Case cases[] = {
        {"nothing installed", false, {}, 1, false},
        {"Thunderbird installed", true, {}, 0, false},
        {"Outlook saved", true, "MailerIndx=0\r\nMail_Tabindx=0\r\n", 0, true},
        {"direct saved", true, "Mail_Tabindx=1\r\n", 1, false},
    };
    for (const Case& c : cases) {
        QTemporaryDir programs;
        const QString path = c.thunderbirdInstalled ? TThunderbirdStandIn(programs.path()).script
                                                    : programs.filePath("no-such-thunderbird");
        TSenderWindow t(kBody, c.saved, "ThdrPath=" + path.toUtf8() + "\r\n");
        EXPECT_EQ(t.header->MethodTabs->currentIndex(), c.tab) << c.name;
        EXPECT_EQ(t.header->MailerOutlook->isChecked(), c.outlook) << c.name;
        EXPECT_EQ(t.header->MailerThunderbird->isChecked(), !c.outlook) << c.name;
    }
}

// The credential store is asked when the direct road needs the password,
// not at start-up: a viewer-only user is not told of a store he never uses.
TEST(SenderPage, TheCredentialStoreIsToldOfOnlyWhereThePasswordIsNeeded)
{
    TNoSessionBus noBus;
    TSenderWindow t(kBody, "Mail_Tabindx=0\r\n");
    t.w->show();
    EXPECT_FALSE(t.w->statusText().contains(QStringLiteral("資格情報ストア"))) << t.w->statusText();
    t.w->command("MLSender")->trigger();  // the mailer road: no password
    EXPECT_FALSE(t.w->statusText().contains(QStringLiteral("資格情報ストア"))) << t.w->statusText();
    t.header->MethodTabs->setCurrentIndex(1);
    EXPECT_EQ(t.w->statusText(),
              QStringLiteral("資格情報ストアに接続できません（パスワードはこの実行中だけ使います）: no D-Bus session bus"));
}

// In mass-mail mode the template takes the page's free height and more
// than a few lines; the viewer's panel height comes back, and is the one kept.
TEST(SenderPage, TheTemplateTakesTheFreeHeight)
{
    TSenderWindow t;
    t.w->resize(960, 768);
    t.w->show();
    QCoreApplication::processEvents();
    const int viewerHeight = t.w->Splitter1->sizes().first();
    t.w->command("MLSender")->trigger();
    QCoreApplication::processEvents();
    QTextEdit* body = t.w->senderPage().bodyEditor();
    EXPECT_GE(body->height(), 8 * body->fontMetrics().lineSpacing()) << body->height();
    t.w->close();
    EXPECT_EQ(TIniFile(t.settingsFile()).readInteger("Window", "Panel1Height", -1), viewerHeight);

    TSenderWindow again;
    again.w->resize(960, 768);
    again.w->show();
    QCoreApplication::processEvents();
    const int before = again.w->Splitter1->sizes().first();
    again.w->command("MLSender")->trigger();
    again.w->command("MLSender")->trigger();
    EXPECT_EQ(again.w->Splitter1->sizes().first(), before);
}
