/*
 * Writes the run log and reads it back to find where an interrupted run goes on. TLogLine::text()
 * forms a line and AppendSendLog() adds it to the file; later ReadRuns() cuts the log into runs at
 * the start marks and ReadResumePlan() merges the unfinished ones at its end. Both sides share the
 * marks and result texts, so changing one of these makes existing logs unreadable for a resume.
 */
#include "sender/SendLog.h"

#include "core/Dialogs.h"
#include "core/ListFile.h"
#include "sender/AddressLine.h"

#include <QFile>

namespace {
const QString kStartMark = QStringLiteral("start");
const QString kEndMark = QStringLiteral("end");
const QString kCopyMark = QStringLiteral("copy");
} // namespace

QString TLogLine::text() const
{
    // One line per recipient: a reason of several lines (a mailer's box) is joined.
    auto flat = [](QString s) { return s.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\t', u' ').replace(u'\n', u' '); };
    const QString rowText = kind == Kind::Start ? kStartMark
                            : kind == Kind::End ? kEndMark
                            : row > 0           ? QString::number(row)
                                                : kCopyMark;
    return QStringList{time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), rowText, address, flat(result), flat(reply)}.join(u'\t');
}

bool AppendSendLog(const QString& path, const TLogLine& line)
{
    QFile f(path);
    // Asked before open(), which creates the file: the byte order mark belongs only at the head of
    // a new log.
    const bool fresh = !f.exists();
    if (!f.open(QIODevice::Append)) return false;
    QByteArray bytes = fresh ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    bytes += line.text().toUtf8() + "\r\n";
    return f.write(bytes) == bytes.size() && f.flush();
}

namespace {
// What one run left behind, as far as a resume needs it. A row of unknown outcome is in both done
// and unknown but is not counted in sent.
struct TLoggedRun {
    QList<QPair<int, QString>> done;  // (row, address) accepted or unknown
    QList<int> unknown;
    int sent = 0;
    bool copyDone = false;
    bool finished = false;
};

QList<TLoggedRun> ReadRuns(const QString& logPath)
{
    QList<TLoggedRun> runs;
    QByteArray bytes;
    if (!LoadWholeFile(logPath, &bytes)) return runs;
    // Lines before the first "start" come from a program that kept no marks.
    for (const QString& line : QString::fromUtf8(bytes).split(QStringLiteral("\r\n"))) {
        const QStringList f = line.split(u'\t');
        // Passes over the empty piece after the last CR LF and lines cut off before their result.
        if (f.size() < 4) continue;
        const QString& mark = f[1];
        if (mark == kStartMark) {
            runs.append(TLoggedRun{});
            continue;
        }
        if (runs.isEmpty()) continue;
        TLoggedRun& run = runs.last();
        if (mark == kEndMark) {
            run.finished = f[3] == kLogRunDone;
            continue;
        }
        const bool accepted = f[3] == kLogSent || f[3] == kHandedToMailer;
        const bool unknown = f[3] == kLogUnknown;
        // Failed, skipped and left-out rows carry other results and do not count as done.
        if (!accepted && !unknown) continue;
        if (mark == kCopyMark) {
            run.copyDone = true;
            continue;
        }
        bool isRow = false;
        const int row = mark.toInt(&isRow);
        if (!isRow || row < 1) continue;
        run.done.append({row, f[2]});
        if (unknown) run.unknown << row;
        if (accepted) ++run.sent;
    }
    return runs;
}
} // namespace

TResumePlan ReadResumePlan(const QString& logPath, const QStringList& rowTexts)
{
    TResumePlan plan;
    const QList<TLoggedRun> runs = ReadRuns(logPath);
    int last = 0;
    bool any = false;
    // Newest run first. If one run sent rows 1 to 5 and the next, also unfinished, rows 6 to 8,
    // both are merged: sent is 8 and startRow 9. A finished run or one whose addresses differ from
    // the list ends the walk, as older runs say nothing about this list's current state.
    for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
        if (it->finished) break;
        bool sameList = true;
        for (const auto& [row, address] : it->done)
            sameList = sameList && row <= rowTexts.size() && ParseAddressLine(rowTexts[row - 1]).address == address;
        if (!sameList) break;
        for (const auto& [row, address] : it->done) {
            plan.doneRows.insert(row);
            last = qMax(last, row);
        }
        for (int row : it->unknown)
            if (!plan.unknownRows.contains(row)) plan.unknownRows << row;
        plan.sent += it->sent;
        plan.copyDone = plan.copyDone || it->copyDone;
        any = any || !it->done.isEmpty() || it->copyDone;
    }
    // Nothing sent yet, or nothing left: no resume.
    if (!any || (plan.copyDone && last >= rowTexts.size())) return TResumePlan{};
    // The runs were merged newest first, so the rows are not yet in list order.
    std::sort(plan.unknownRows.begin(), plan.unknownRows.end());
    plan.rowCount = int(rowTexts.size());
    // With the last row done but no copy sent, this is rowCount + 1, which ResumeCaption() reads
    // as only the copy being left.
    plan.startRow = last + 1;
    // A blank line sends nothing: the offer names the next row that does.
    while (plan.startRow <= rowTexts.size() && rowTexts[plan.startRow - 1].trimmed().isEmpty()) ++plan.startRow;
    return plan;
}

QString ResumeCaption(const TResumePlan& plan)
{
    if (plan.startRow > plan.rowCount) return QStringLiteral("控えの送信を再開");
    return QStringLiteral("%1 行目から再開").arg(plan.startRow);
}

// True means go ahead, and without an unfinished run it comes without a question. An answer other
// than Yes holds the run back.
bool ConfirmFreshStart(const TResumePlan& plan, Dialogs& dialogs)
{
    if (!plan.available()) return true;
    const QString text = QStringLiteral("前回の送信は途中で止まっています（%1 通送信済み）。\r\n"
                                        "最初の行から送ると、送信済みの宛先にもう一度届きます。\r\n"
                                        "続きを送るときは「いいえ」を選び、「%2」を押してください。\r\n"
                                        "最初の行から送信しますか?")
                             .arg(plan.sent)
                             .arg(ResumeCaption(plan));
    return dialogs.question(text, Dialogs::Answer::No) == Dialogs::Answer::Yes;
}
