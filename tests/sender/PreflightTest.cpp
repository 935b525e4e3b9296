// The pre-flight's findings for one job: what each road checks, which rows
// UTF-8 mends, and which rows it does not look at.
#include "QStringPrint.h"
#include "core/ScriptedDialogs.h"
#include "sender/Preflight.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Runs the pre-flight over small jobs and compares its whole report with what is expected. The
// helper here builds a job with nothing wrong in it; each table case spoils one thing,
// PreflightRun reports on it for the given road, and Lines turns the problems into text. The sets
// of rows that UTF-8 mends and of rows that fail are compared next to the text. The second test
// hands a job to ResolvePreflight, which asks through scripted dialogs and writes the choices back
// into the job.
TSendJob Job(QVector<TSendRow> rows)
{
    TSendJob job;
    job.rows = std::move(rows);
    // The name goes into the body, so a character in a row's name is reported as a problem of the
    // body (本文).
    job.templateText = QStringLiteral("[$ToName]様");
    job.subject = QStringLiteral("ご案内");
    job.fromLine = QStringLiteral("me@example.jp");
    job.fromName = QStringLiteral("幹事");
    return job;
}

// Keeps the report's order and full wording, so a change to either fails the table.
QStringList Lines(const TPreflightReport& r)
{
    QStringList out;
    for (const TPreflightProblem& p : r.problems) out << p.line();
    return out;
}

TEST(Preflight, EveryProblemWithItsRow)
{
    struct TCase {
        const char* what;
        std::function<void(TSendJob&)> arrange;
        TSendRoad road;
        QStringList lines;
        // Row numbers count from 1. A row can be bad without being in utf8: a duplicate address is
        // not mended by another encoding.
        QSet<int> utf8, bad;
    };
    const QList<TCase> cases = {
        {"nothing wrong", [](TSendJob&) {}, TSendRoad::Smtp, {}, {}, {}},
        {"a vendor character in one ISO-2022-JP row; the UTF-8 row carries it",
         [](TSendJob& j) { j.rows = {{QStringLiteral("\"㈱髙﨑\" <a@example.jp>"), true}, {QStringLiteral("\"㈱\" <b@example.jp>>U"), true}}; },
         TSendRoad::Smtp,
         {QStringLiteral("1 行目 <a@example.jp>: 本文に ISO-2022-JP で送れない文字があります: 「㈱」(U+3231, 機種依存文字)、"
                         "「髙」(U+9AD9, 機種依存文字)、「﨑」(U+FA11, 機種依存文字)")},
         {1}, {1}},
        {"a subject ISO-2022-JP cannot carry: every such row, mended by UTF-8",
         [](TSendJob& j) {
             // Row 2 ends in >U and goes out as UTF-8, so only rows 1 and 3 are affected. They
             // share one 全体 line that counts 2 rows, yet hasRunProblem() stays false because the
             // problem belongs to rows.
             j.subject = QStringLiteral("Ⅱ期のご案内");
             j.rows = {{"a@example.jp", true}, {"b@example.jp>U", true}, {"c@example.jp", true}};
         },
         TSendRoad::Smtp,
         {QStringLiteral("全体: 件名に ISO-2022-JP で送れない文字があります: 「Ⅱ」(U+2161, 機種依存文字)（ISO-2022-JP の 2 行）")},
         {1, 3}, {1, 3}},
        {"an emoji: not a vendor character, still mended by UTF-8",
         [](TSendJob& j) { j.rows = {{QStringLiteral("\"山田😃\" <a@example.jp>"), true}}; }, TSendRoad::Smtp,
         {QStringLiteral("1 行目 <a@example.jp>: 本文に ISO-2022-JP で送れない文字があります: 「😃」(U+1F603)")}, {1}, {1}},
        {"the same address twice, in any case, also against a row sent before",
         [](TSendJob& j) {
             // Row 3 equals row 2 but for case, and is not reported because row 2 is flagged
             // false. Row 4 is reported against row 1 although row 1 lies before the start.
             j.rows = {{"a@example.jp", true}, {"b@example.jp", false}, {"B@Example.JP", true}, {"A@EXAMPLE.JP", true}};
             j.startAt = 2;
         },
         TSendRoad::Smtp, {QStringLiteral("4 行目 <A@EXAMPLE.JP>: 1 行目と同じアドレスです（二重に届きます）")}, {}, {4}},
        {"rows sent before or left out are not looked at",
         [](TSendJob& j) {
             // Both malformed addresses would give a line if they were looked at; only row 3 is
             // left to check.
             j.rows = {{"bad address", true}, {"also bad", true}, {"c@example.jp", true}};
             j.doneRows = {1};
             j.leftOutRows = {2};
         },
         TSendRoad::Smtp, {}, {}, {}},
        {"the run as a whole",
         [](TSendJob& j) {
             j.fromLine = "me@@example.jp";
             j.templateText = " \n";
             j.attachments = {{"gone.pdf", "/nonexistent/gone.pdf"}};
         },
         TSendRoad::Smtp,
         {QStringLiteral("全体: 送信元アドレスの形式が正しくありません"), QStringLiteral("全体: メッセージ本文がありません"),
          QStringLiteral("全体: 添付ファイル「gone.pdf」が読めません")},
         {}, {}},
        {"the mailer encodes: no character check, but a value Thunderbird cannot be given",
         [](TSendJob& j) {
             j.rows = {{QStringLiteral("\"㈱\" <a@example.jp>"), true}};
             j.subject = "x',to='evil@example.jp";
         },
         TSendRoad::Mailer, {QStringLiteral("全体: 「x',to='evil@example.jp」は Thunderbird に渡せません（「',」を含みます）")}, {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TSendJob job = Job({{"a@example.jp", true}});
        c.arrange(job);
        const TPreflightReport r = PreflightRun(job, c.road);
        EXPECT_EQ(Lines(r), c.lines);
        EXPECT_EQ(r.utf8Rows(), c.utf8);
        EXPECT_EQ(r.badRows(), c.bad);
        // The table has no column for this: the first case is found by its title, so renaming it
        // there means renaming it here. && binds before ||, so a Mailer case counts only when it
        // expects lines.
        EXPECT_EQ(r.hasRunProblem(), c.what == std::string("the run as a whole") || c.road == TSendRoad::Mailer && !c.lines.isEmpty());
    }
}

// The window's way: UTF-8 offered first and the report checked again, then
// going on without the rows that still fail.
TEST(Preflight, ResolvingAsksForUtf8ThenForLeavingRowsOut)
{
    // One row of each sort: mended by UTF-8, beyond mending, and nothing wrong.
    TSendJob job = Job({{QStringLiteral("\"①\" <a@example.jp>"), true}, {"not an address", true}, {"c@example.jp", true}});
    TScriptedDialogs dialogs;
    dialogs.answers = {Dialogs::Answer::Yes, Dialogs::Answer::Yes};
    ASSERT_TRUE(ResolvePreflight(job, TSendRoad::Smtp, dialogs));
    EXPECT_EQ(job.utf8Rows, QSet<int>{1});
    EXPECT_EQ(job.leftOutRows, QSet<int>{2});
    ASSERT_EQ(dialogs.texts().size(), 2);
    // The count falls from 2 to 1 because the second question follows a new check with row 1
    // already set to UTF-8.
    EXPECT_TRUE(dialogs.texts()[0].startsWith(QStringLiteral("送信前の確認で問題が見つかりました（2 件）:\r\n1 行目"))) << dialogs.texts()[0];
    EXPECT_TRUE(dialogs.texts()[1].startsWith(QStringLiteral("送信前の確認で問題が見つかりました（1 件）:\r\n2 行目"))) << dialogs.texts()[1];

    // A new job drops the choices the first half wrote into the old one.
    job = Job({{QStringLiteral("\"①\" <a@example.jp>"), true}});
    dialogs.answers = {Dialogs::Answer::No, Dialogs::Answer::No};
    EXPECT_FALSE(ResolvePreflight(job, TSendRoad::Smtp, dialogs));
    EXPECT_TRUE(job.leftOutRows.isEmpty());
}
} // namespace
