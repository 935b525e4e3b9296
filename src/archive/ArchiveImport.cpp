/*
 * Flattens the chosen sources into one list of files, reads them in that order and hands their
 * messages to the intake. The list is made before the first message is read, and gives each file a
 * weight, so progress is the weight done over the total. A file that cannot be opened is counted
 * and reported, and the run goes on with the next. The intake is finished at the end of the run,
 * after a stop too. The functions for classifying and choosing supply the sources, and the
 * progress texts are built from the figures the run reports.
 */
#include "archive/ArchiveImport.h"

#include "archive/MailFolders.h"
#include "archive/MboxReader.h"
#include "core/Dialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr qint64 kProgressEveryMs = 500;
// What is read of a maildir file before its key is looked up: most header
// blocks are a few kilobytes.
constexpr qint64 kHeadBytes = 16 * 1024;

// The files of every source, each with its share of the run: a maildir's
// files count one each, an mbox by its bytes.
struct TPlan {
    // The weight is the file's size in bytes for an mbox and a flat 4096 for a maildir file. Only
    // mboxes of a Thunderbird profile set skipExpunged.
    struct TItem {
        bool mbox;
        QString path;
        bool skipExpunged;
        qint64 weight;
    };
    QList<TItem> items;
    // Must stay the sum of the items' weights, or the fraction would not end at 1.
    qint64 total = 0;
};

TPlan PlanOf(const QList<TArchiveSource>& sources)
{
    TPlan plan;
    auto addMbox = [&](const QString& path, bool thunderbird) {
        const qint64 size = QFileInfo(path).size();
        plan.items.append({true, path, thunderbird, size});
        plan.total += size;
    };
    for (const TArchiveSource& s : sources) {
        switch (s.kind) {
        case TArchiveKind::Mbox: addMbox(s.path, false); break;
        case TArchiveKind::Thunderbird:
            for (const QString& f : ThunderbirdMboxFiles(s.path)) addMbox(f, true);
            break;
        case TArchiveKind::Maildir: {
            // A maildir's messages weigh as much as an average message of
            // an mbox, guessed from their count alone (no stat per file).
            const QStringList files = MaildirMessageFiles(s.path);
            for (const QString& f : files) plan.items.append({false, f, false, 4096});
            plan.total += qint64(files.size()) * 4096;
            break;
        }
        }
    }
    return plan;
}

// Sets error only on failure, so the caller starts with an empty one. A read that breaks off
// midway returns the bytes it got, with error set.
QByteArray ReadFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return {};
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) *error = f.errorString();
    return bytes;
}
} // namespace

bool ClassifyArchivePath(const QString& path, TArchiveSource* source, QString* why)
{
    const QFileInfo fi(path);
    if (fi.isFile()) {
        *source = {TArchiveKind::Mbox, path};
        return true;
    }
    if (!fi.isDir()) {
        *why = QStringLiteral("%1: no such file or folder").arg(path);
        return false;
    }
    // Tested before the Thunderbird folders, so a folder that fits both counts as a maildir.
    if (IsMaildir(path)) {
        *source = {TArchiveKind::Maildir, path};
        return true;
    }
    const QDir d(path);
    if (d.exists(QStringLiteral("Mail")) || d.exists(QStringLiteral("ImapMail"))) {
        *source = {TArchiveKind::Thunderbird, path};
        return true;
    }
    *why = QStringLiteral("%1: neither a maildir (cur, new) nor a Thunderbird profile (Mail, ImapMail)").arg(path);
    return false;
}

namespace {
// Messages a second and the guess of the time left, as "850", "0:42".
void RateAndLeft(const TArchiveProgress& p, QString* rate, QString* left)
{
    if (p.elapsedMs > 0) *rate = QString::number(qRound64(p.messages * 1000.0 / p.elapsedMs));
    if (p.elapsedMs > 0 && p.fraction > 0.0 && p.fraction < 1.0) {
        // Assumes the rest runs at the pace so far: 14000 ms at fraction 0.25 leaves 14000 * 0.75
        // / 0.25 / 1000 = 42 s, shown as "0:42". Minutes are not split into hours, so 3700 s reads
        // "61:40".
        const qint64 s = qRound64(p.elapsedMs * (1.0 - p.fraction) / p.fraction / 1000.0);
        *left = QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    }
}
} // namespace

QString ProgressText(const TArchiveProgress& p)
{
    QString rate, left;
    RateAndLeft(p, &rate, &left);
    QString text = QStringLiteral("%1 messages").arg(p.messages);
    if (!rate.isEmpty()) text += QStringLiteral(", %1/s").arg(rate);
    if (!left.isEmpty()) text += QStringLiteral(", %1 left").arg(left);
    return text;
}


QString ProgressTextJa(const TArchiveProgress& p)
{
    QString rate, left;
    RateAndLeft(p, &rate, &left);
    QString text = QStringLiteral("%1 件").arg(p.messages);
    // A time left is set only when there is a rate as well, so returning here never loses one.
    if (rate.isEmpty()) return text;
    text += QStringLiteral(" (%1 件/秒").arg(rate);
    if (!left.isEmpty()) text += QStringLiteral(", 残り ") + left;
    return text + u')';
}

bool ChooseArchiveSource(Dialogs& dialogs, const QString& startFolder, TArchiveSource* source)
{
    const Dialogs::Answer kind = dialogs.question(kArchiveKindQuestion, Dialogs::Answer::Yes);
    QString path;
    if (kind == Dialogs::Answer::Yes) {
        path = dialogs.chooseFolder(QStringLiteral("取り込むフォルダ"), startFolder);
    } else if (kind == Dialogs::Answer::No) {
        int filter = 0;
        const QStringList files = dialogs.openFiles(QStringLiteral("取り込む mbox ファイル"), startFolder,
                                                    {QStringLiteral("全てのファイル(*)")}, &filter);
        if (!files.isEmpty()) path = files.first();
    }
    if (path.isEmpty()) return false;
    QString why;
    if (!ClassifyArchivePath(path, source, &why)) {
        dialogs.error(QStringLiteral("取り込めません: ") + why);
        return false;
    }
    return true;
}

TArchiveRunResult RunArchiveImport(TArchiveIntake& intake, const QList<TArchiveSource>& sources,
                                   const TArchiveRunHooks& hooks)
{
    TArchiveRunResult result;
    const TPlan plan = PlanOf(sources);
    QElapsedTimer clock;
    clock.start();
    // Starting one interval back lets the first report through even at 0 ms.
    qint64 doneWeight = 0, lastShown = -kProgressEveryMs;
    auto show = [&](qint64 weightNow, bool force) {
        if (!hooks.progress) return;
        const qint64 now = clock.elapsed();
        if (!force && now - lastShown < kProgressEveryMs) return;
        lastShown = now;
        hooks.progress({result.messages, plan.total > 0 ? double(weightNow) / double(plan.total) : 1.0, now});
    };
    // Records the stop in the result, which later tells a stopped mbox from one read to its end.
    auto stop = [&] {
        if (!hooks.stopRequested || !hooks.stopRequested()) return false;
        result.stopped = true;
        return true;
    };
    auto fail = [&](const QString& text) {
        ++result.sourceErrors;
        if (hooks.sourceError) hooks.sourceError(text);
    };

    for (const TPlan::TItem& item : plan.items) {
        if (stop()) break;
        if (!item.mbox) {
            // The start first: a stored message is known by its header block.
            QFile file(item.path);
            if (!file.open(QIODevice::ReadOnly)) {
                fail(QStringLiteral("%1: %2").arg(item.path, file.errorString()));
            } else {
                const QByteArray head = file.read(kHeadBytes);
                QString error;
                // A head shorter than 16384 bytes is already the whole file and is returned
                // without a second read. The lambda refers to locals of this pass, so the intake
                // may call it only during add.
                intake.add(item.path, head, [&] { return head.size() < kHeadBytes ? head : ReadFile(item.path, &error); });
                if (!error.isEmpty()) fail(QStringLiteral("%1: %2").arg(item.path, error));
                ++result.messages;
            }
            doneWeight += item.weight;
            show(doneWeight, false);
            continue;
        }
        TMboxReader reader(item.path);
        QString error;
        if (!reader.open(&error)) {
            fail(QStringLiteral("%1: %2").arg(item.path, error));
            // An mbox that cannot be opened still adds its weight, so the fraction moves past it.
            doneWeight += item.weight;
            continue;
        }
        QByteArray bytes;
        qint64 offset = 0;
        // The stop is asked before next, so no message is taken from the reader and then dropped.
        while (!stop() && reader.next(&bytes, &offset)) {
            if (item.skipExpunged && IsMozillaExpunged(bytes)) {
                ++result.expunged;
                continue;
            }
            // The offset tells apart messages that share one mbox path.
            intake.add(QStringLiteral("%1:%2").arg(item.path).arg(offset), bytes);
            ++result.messages;
            // Within an mbox the reader's position stands in for its weight: 3000 done before and
            // position 500 report 3500.
            show(doneWeight + reader.position(), false);
        }
        if (result.stopped) break;
        doneWeight += item.weight;
    }
    QString error;
    if (!intake.finish(&error)) result.commitError = error;
    // Forced, so the last report is not swallowed by the 500 ms limit. After a stop it counts
    // finished files only.
    show(result.stopped ? doneWeight : plan.total, true);
    return result;
}
