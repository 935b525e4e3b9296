// The run log read back: where a run that did not finish goes on, and when
// the log offers nothing (another list, a finished run, nothing sent yet).
#include "QStringPrint.h"
#include "sender/SendLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Builds run logs line by line, writes them with AppendSendLog and checks what ReadResumePlan
// makes of them for a fixed list. The helpers make the three kinds of line: a start, an end that
// says how the run went, and a row with its result. A log without an end line stands for a run
// that crashed. The last test reads the file's bytes instead, to hold the format that the reader
// relies on.
TLogLine Line(TLogLine::Kind kind, int row, const QString& address, const QString& result)
{
    TLogLine l;
    l.kind = kind;
    // A fixed time, so that whole lines can be compared byte for byte.
    l.time = QDateTime(QDate(2026, 1, 5), QTime(9, 0));
    l.row = row;
    l.address = address;
    l.result = result;
    return l;
}
TLogLine Start() { return Line(TLogLine::Kind::Start, 0, "me@example.jp", QStringLiteral("開始")); }
TLogLine End(const QString& how) { return Line(TLogLine::Kind::End, 0, {}, how); }
// Row 0 stands for the copy to the sender; rows of the list count from 1.
TLogLine Row(int row, const QString& address, const QString& result) { return Line(TLogLine::Kind::Row, row, address, result); }

const QStringList kList{"a@example.jp", "", "\"B\" <b@example.jp>>J", "c@example.jp"};

struct TCase {
    const char* what;
    QList<TLogLine> lines;
    // 0 means nothing to resume. 5, one past the four rows of the list, means that only the copy
    // is left.
    int startRow;
    // Counts only rows that went out. A row left out or of unknown outcome moves startRow on
    // without being counted: with row 1 left out and row 3 sent, the plan is row 4 with 1 sent.
    int sent;
    QList<int> unknown;
    bool copyDone;
};

TEST(ResumePlan, FromTheRunsThatDidNotFinish)
{
    // Runs that did not finish add up: row 1 sent before a stop and row 3 sent before a crash give
    // 2 sent and a start at row 4. A finished run or one of another list ends the adding, so what
    // lies before it has no effect.
    const QList<TCase> cases = {
        {"a refusal at row 3", {Start(), Row(1, "a@example.jp", kLogSent), Row(3, "b@example.jp", "宛先が拒否されました"), End(kLogRunFailed)},
         3, 1, {}, false},  // row 2 is blank
        {"a stop, then a crash: the rows of both runs", {Start(), Row(1, "a@example.jp", kLogSent), End(kLogRunStopped), Start(),
          Row(3, "b@example.jp", kLogSent)}, 4, 2, {}, false},
        {"an unknown outcome is passed over", {Start(), Row(1, "a@example.jp", kLogSent), Row(3, "b@example.jp", kLogUnknown),
          End(kLogRunFailed)}, 4, 1, {3}, false},
        {"only the copy is left", {Start(), Row(1, "a@example.jp", kLogSent), Row(3, "b@example.jp", kLogSent),
          Row(4, "c@example.jp", kLogSent), Row(0, "me@example.jp", "宛先が拒否されました"), End(kLogRunFailed)}, 5, 3, {}, false},
        {"the mailer's hand-over counts as sent", {Start(), Row(1, "a@example.jp", kHandedToMailer), End(kLogRunStopped)}, 3, 1, {}, false},
        {"rows left out are not sent by a resume either", {Start(), Row(1, "a@example.jp", kLogLeftOut),
          Row(3, "b@example.jp", kLogSent), End(kLogRunFailed)}, 4, 1, {}, false},
        {"a finished run before does not count", {Start(), Row(1, "a@example.jp", kLogSent), End(kLogRunDone), Start(),
          Row(1, "a@example.jp", kLogSent), End(kLogRunFailed)}, 3, 1, {}, false},
        {"a run of another list before stops the walk", {Start(), Row(1, "x@example.jp", kLogSent), End(kLogRunFailed), Start(),
          Row(1, "a@example.jp", kLogSent), End(kLogRunFailed)}, 3, 1, {}, false},
        {"nothing sent: nothing to resume", {Start(), Row(1, "a@example.jp", "サーバーに接続できません"), End(kLogRunFailed)}, 0, 0, {}, false},
        {"a finished run", {Start(), Row(1, "a@example.jp", kLogSent), End(kLogRunDone)}, 0, 0, {}, false},
        {"another list's run", {Start(), Row(1, "x@example.jp", kLogSent), End(kLogRunFailed)}, 0, 0, {}, false},
        {"every row and the copy went", {Start(), Row(1, "a@example.jp", kLogSent), Row(3, "b@example.jp", kLogSent),
          Row(4, "c@example.jp", kLogSent), Row(0, "me@example.jp", kLogUnknown)}, 0, 0, {}, false},
        {"lines of a program that kept no marks", {Row(1, "a@example.jp", kLogSent)}, 0, 0, {}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // AppendSendLog adds to what is there, so each case needs a log of its own.
        QTemporaryDir dir;
        const QString log = dir.filePath(kSendLogFile);
        for (const TLogLine& l : c.lines) ASSERT_TRUE(AppendSendLog(log, l));
        const TResumePlan plan = ReadResumePlan(log, kList);
        EXPECT_EQ(plan.startRow, c.startRow);
        EXPECT_EQ(plan.sent, c.sent);
        EXPECT_EQ(plan.unknownRows, c.unknown);
        EXPECT_EQ(plan.available(), c.startRow > 0);
    }
    // A log that cannot be opened gives an empty plan.
    EXPECT_FALSE(ReadResumePlan("/nonexistent/log", kList).available());
}

TEST(ResumePlan, LinesAreTabSeparatedWithTheRunMarks)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(kSendLogFile);
    ASSERT_TRUE(AppendSendLog(log, Start()));
    // A line break or tab inside a result would split the line or shift its fields. Each is
    // written as one space, CRLF counting as one break.
    TLogLine row = Row(3, "b@example.jp", QStringLiteral("理由\r\n二行目\tタブ"));
    ASSERT_TRUE(AppendSendLog(log, row));
    ASSERT_TRUE(AppendSendLog(log, Row(0, "me@example.jp", kLogSent)));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The BOM stands once at the head although the file was appended to three times. Row 0 is
    // written as "copy", and each line has a tab after the result before its CRLF.
    EXPECT_EQ(f.readAll(), "\xEF\xBB\xBF" + QStringLiteral("2026-01-05 09:00:00\tstart\tme@example.jp\t開始\t\r\n"
                                                            "2026-01-05 09:00:00\t3\tb@example.jp\t理由 二行目 タブ\t\r\n"
                                                            "2026-01-05 09:00:00\tcopy\tme@example.jp\t送信\t\r\n")
                                                 .toUtf8());
}
} // namespace
