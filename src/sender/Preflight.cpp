/*
 * Looks for problems before a send and lets the user settle them. PreflightRun only reads the job
 * and collects problems, of single rows or, as row 0, of the whole run. ResolvePreflight shows
 * them and writes the answers into the job's utf8Rows and leftOutRows. A problem that names
 * utf8Rows can be mended by sending those rows in UTF-8 or leaving them out; a row 0 problem
 * without them stops the send.
 */
#include "sender/Preflight.h"

#include "core/Dialogs.h"
#include "sender/AddressLine.h"
#include "sender/MailerRun.h"
#include "sender/Personalise.h"
#include "sender/TextEncoding.h"

#include <QFile>
#include <QFileInfo>

QString TPreflightProblem::line() const
{
    if (row == 0)
        return QStringLiteral("全体: ") + text
               + (utf8Rows.isEmpty() ? QString() : QStringLiteral("（ISO-2022-JP の %1 行）").arg(utf8Rows.size()));
    return QStringLiteral("%1 行目").arg(row) + (address.isEmpty() ? QString() : QStringLiteral(" <%1>").arg(address))
           + QStringLiteral(": ") + text;
}

bool TPreflightReport::hasRunProblem() const
{
    // Leaving rows out cannot cure such a problem, for example a missing body or an unreadable
    // attachment.
    for (const TPreflightProblem& p : problems)
        if (p.row == 0 && p.utf8Rows.isEmpty()) return true;
    return false;
}

QSet<int> TPreflightReport::utf8Rows() const
{
    QSet<int> out;
    for (const TPreflightProblem& p : problems)
        for (int r : p.utf8Rows) out.insert(r);
    return out;
}

QSet<int> TPreflightReport::badRows() const
{
    // A subject or name ISO-2022-JP cannot carry is mended by leaving out
    // the rows that would send it in that set.
    QSet<int> out;
    for (const TPreflightProblem& p : problems) {
        if (p.row > 0) out.insert(p.row);
        else
            for (int r : p.utf8Rows) out.insert(r);
    }
    return out;
}

QString TPreflightReport::text(int maxLines) const
{
    QStringList lines;
    for (const TPreflightProblem& p : problems) {
        // Tested before a line is added: with a limit of 25, 25 problems give 25 lines, and 30
        // give 25 and a line counting the other 5.
        if (lines.size() == maxLines) {
            lines << QStringLiteral("ほか %1 件").arg(problems.size() - maxLines);
            break;
        }
        lines << p.line();
    }
    return lines.join(QStringLiteral("\r\n"));
}

namespace {
QString CharacterList(const QStringList& chars)
{
    QStringList named;
    for (const QString& c : chars) named << DescribeCharacter(c);
    return named.join(QStringLiteral("、"));
}

// What charset cannot carry in text, as one problem text; empty when it can.
QString CarryProblem(const QString& what, const QString& text, const QString& charset)
{
    // Converted first, so only characters that are still a problem in the text as prepared for the
    // charset are named.
    const QStringList bad = UnencodableCharacters(TextForCharset(text, charset), charset);
    if (bad.isEmpty()) return {};
    return QStringLiteral("%1に %2 で送れない文字があります: ").arg(what, charset) + CharacterList(bad);
}

QString FileProblem(const TAttachmentFile& a)
{
    QFile f(a.path);
    // Really opens the file, since one that exists may still be unreadable; isFile rules out
    // folders.
    if (!QFileInfo(a.path).isFile() || !f.open(QIODevice::ReadOnly)) return QStringLiteral("添付ファイル「%1」が読めません").arg(a.name);
    return {};
}
} // namespace

TPreflightReport PreflightRun(const TSendJob& job, TSendRoad road)
{
    TPreflightReport report;
    auto add = [&](int row, const QString& address, const QString& text, QList<int> utf8 = {}) {
        report.problems.append({row, address, text, utf8});
    };
    const bool smtp = road == TSendRoad::Smtp;
    const TAddressLine from = ParseAddressLine(job.fromLine);
    if (!from.address.isEmpty() && !IsMailboxAddress(from.address))
        add(0, from.address, QStringLiteral("送信元アドレスの形式が正しくありません"));
    if (job.templateText.trimmed().isEmpty()) add(0, {}, QStringLiteral("メッセージ本文がありません"));
    for (const TAttachmentFile& a : job.attachments)
        if (const QString p = FileProblem(a); !p.isEmpty()) add(0, {}, p);
    if (!smtp) {
        for (const QString& value : {job.fromName, job.subject})
            if (!ThunderbirdCanCarry(value)) add(0, {}, QStringLiteral("「%1」は Thunderbird に渡せません（「',」を含みます）").arg(value));
    }

    // The rows this run sends, in order.
    QMap<QString, int> firstRowOf;  // address (lower case) -> its first checked row
    QMap<QString, QList<int>> rowsOfCharset;
    int lastRow = 0;
    for (int i = 1; i <= job.rows.size(); ++i) {
        const TSendRow& row = job.rows[i - 1];
        if (!row.checked) continue;
        const TAddressLine to = ParseAddressLine(row.text);
        const QString key = to.address.toLower();
        const int earlier = firstRowOf.value(key, 0);
        // Recorded before the test for rows this run skips. If row 2 is already done and row 5 has
        // the same address, row 5 is still reported as a duplicate of row 2.
        if (!earlier && !key.isEmpty()) firstRowOf.insert(key, i);
        if (i < job.startAt || job.doneRows.contains(i) || job.leftOutRows.contains(i)) continue;
        lastRow = i;
        if (to.address.isEmpty()) {
            add(i, {}, QStringLiteral("宛先アドレスがありません"));
            // Each faulty row stops at its first problem, so no row is listed twice under its own
            // number.
            continue;
        }
        if (!IsMailboxAddress(to.address)) {
            add(i, to.address, QStringLiteral("アドレスの形式が正しくありません"));
            continue;
        }
        if (earlier) {
            add(i, to.address, QStringLiteral("%1 行目と同じアドレスです（二重に届きます）").arg(earlier));
            continue;
        }
        if (!smtp) {
            if (!ThunderbirdCanCarry(to.name)) add(i, to.address, QStringLiteral("名前に「',」があるため Thunderbird に渡せません"));
            continue;
        }
        const QString charset = RowCharset(job, i, to.charset);
        rowsOfCharset[charset] << i;
        // Checked with the names filled in, because a name can bring a character the template does
        // not have.
        const QString body = PersonaliseBody(job.templateText, to.name, to.address, job.fromName, from.address);
        if (const QString p = CarryProblem(QStringLiteral("本文"), body, charset); !p.isEmpty())
            add(i, to.address, p, IsJisCharset(charset) ? QList<int>{i} : QList<int>{});
    }
    // Charsets matter only for direct sending, so the mailer road never reports utf8Rows and never
    // leads to the UTF-8 question.
    if (!smtp) return report;

    // What every row of a charset shares: the subject and the sender's name.
    for (auto it = rowsOfCharset.cbegin(); it != rowsOfCharset.cend(); ++it) {
        // For a charset other than ISO-2022-JP the list stays empty, which makes the problem one
        // of the whole run.
        const QList<int> mend = IsJisCharset(it.key()) ? it.value() : QList<int>{};
        if (const QString p = CarryProblem(QStringLiteral("件名"), job.subject, it.key()); !p.isEmpty()) add(0, {}, p, mend);
        if (const QString p = CarryProblem(QStringLiteral("送信者名"), job.fromName, it.key()); !p.isEmpty()) add(0, {}, p, mend);
    }
    // The copy to the sender goes in the last row's charset.
    if (lastRow > 0 && !from.address.isEmpty()) {
        const QString charset = RowCharset(job, lastRow, ParseAddressLine(job.rows[lastRow - 1].text).charset);
        // The sender stands in as recipient here, so the name placeholder may bring other
        // characters than in the rows.
        const QString body = PersonaliseBody(job.templateText, job.fromName, from.address, job.fromName, from.address);
        if (const QString p = CarryProblem(QStringLiteral("送信者への控えの本文"), body, charset); !p.isEmpty())
            add(0, {}, p, IsJisCharset(charset) ? QList<int>{lastRow} : QList<int>{});
    }
    return report;
}

bool ResolvePreflight(TSendJob& job, TSendRoad road, Dialogs& dialogs)
{
    TPreflightReport report = PreflightRun(job, road);
    if (report.ok()) return true;
    constexpr int kShown = 25;  // a box of 300 lines would not fit the screen
    const QString head = QStringLiteral("送信前の確認で問題が見つかりました（%1 件）:\r\n").arg(report.problems.size());
    const QSet<int> utf8 = report.utf8Rows();
    if (!utf8.isEmpty()) {
        QList<int> rows = utf8.values();
        // A QSet has no order, and the question lists the row numbers.
        std::sort(rows.begin(), rows.end());
        QStringList numbers;
        for (int r : rows) numbers << QString::number(r);
        const QString ask = QStringLiteral("\r\n\r\nISO-2022-JP で送れない文字がある行（%1 行目）を UTF-8 で送りますか?")
                                .arg(numbers.join(QStringLiteral(", ")));
        if (dialogs.question(head + report.text(kShown) + ask, Dialogs::Answer::Yes) == Dialogs::Answer::Yes) {
            job.utf8Rows.unite(utf8);
            // Checked again with the new choice, because UTF-8 does not cure a duplicate or a
            // malformed address.
            report = PreflightRun(job, road);
            if (report.ok()) return true;
        }
    }
    // Counted afresh, since the second check may have left fewer problems than head says.
    const QString remaining = QStringLiteral("送信前の確認で問題が見つかりました（%1 件）:\r\n").arg(report.problems.size());
    // Comes before the offer to leave rows out, which could not help here.
    if (report.hasRunProblem()) {
        dialogs.error(remaining + report.text(kShown) + QStringLiteral("\r\n\r\n何も送信していません"));
        return false;
    }
    if (dialogs.question(remaining + report.text(kShown) + QStringLiteral("\r\n\r\nこれらの行を除いて送信しますか?"), Dialogs::Answer::No)
        != Dialogs::Answer::Yes)
        return false;
    // Only on this path do rows get left out. On a false return the job may still hold the UTF-8
    // choice made above.
    job.leftOutRows.unite(report.badRows());
    return true;
}
