// quillbox-cli backup: copies files into a backup folder under the names the
// backup page gives them, with the same naming rule and copy code. A file
// that is the store's live database is copied inside Firebird's backup lock.
// Every file not copied, a target that exists included, makes the exit
// status 1; only a name that already carries the tag does not.
#include "backup/BackupRun.h"
#include "backup/StoreBackupLock.h"
#include "cli/CliContext.h"
#include "cli/StoreSession.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

const char* const kDelimiterNames[] = {"underscore", "hyphen", "space", "none"};

QString OutcomeName(TBackupOutcome outcome)
{
    switch (outcome) {
    case TBackupOutcome::Copied: return QStringLiteral("copied");
    case TBackupOutcome::Missing: return QStringLiteral("missing");
    case TBackupOutcome::Skipped: return QStringLiteral("skipped");
    case TBackupOutcome::Declined: return QStringLiteral("exists");
    case TBackupOutcome::Refused: return QStringLiteral("refused");
    case TBackupOutcome::Failed:
    case TBackupOutcome::Pending: break;
    }
    return QStringLiteral("failed");
}

} // namespace

int CmdBackup(TCliContext& ctx, TCliArgs& args)
{
    TStoreSession session;
    session.configure(ctx, args);
    TBackupNaming naming;
    const QString dest = args.value(QStringLiteral("--dest"));
    if (dest.isEmpty()) args.fail(QStringLiteral("--dest is missing"));
    naming.tag = args.value(QStringLiteral("--tag"));
    naming.header = args.flag(QStringLiteral("--header"));
    naming.footer = args.flag(QStringLiteral("--footer"));
    const bool haveDate = args.has(QStringLiteral("--date"));
    const QString dateText = args.value(QStringLiteral("--date"));
    naming.date = QDate::currentDate();
    if (haveDate) {
        naming.date = QDate::fromString(dateText, QStringLiteral("yyyyMMdd"));
        if (!naming.footer) args.fail(QStringLiteral("--date needs --footer"));
        else if (!QRegularExpression(QStringLiteral("^\\d{8}$")).match(dateText).hasMatch() || !naming.date.isValid())
            args.fail(QStringLiteral("--date is not a yyyymmdd date: ") + dateText);
    }
    const QString delimiter = args.value(QStringLiteral("--delimiter"), QStringLiteral("underscore"));
    int choice = -1;
    for (int i = 0; i < 4; ++i)
        if (delimiter == QLatin1String(kDelimiterNames[i])) choice = i;
    if (choice < 0) args.fail(QStringLiteral("--delimiter is one of underscore, hyphen, space, none"));
    naming.delimiter = DelimiterText(choice);
    const bool overwrite = args.flag(QStringLiteral("--overwrite"));
    const QStringList files = args.positional();
    if (files.isEmpty()) args.fail(QStringLiteral("no file given"));
    if (!args.ok()) return UsageError(ctx, args.error());

    const TStoreAttachmentParams login = session.attachmentParams();
    TStoreBackupLock live(session.store(), login.user, login.role);
    QList<TBackupSource> sources;
    for (const QString& file : files) sources.append({file, QFileInfo(file).fileName()});
    live.prepare();
    QList<TBackupResult> plan = PlanBackup(sources, dest, naming, &live);
    AskOverwrites(plan, [overwrite](const QString&) { return overwrite; });
    int notCopied = 0;
    ctx.out.beginRows();
    const int removed = CopyPlanned(plan, &live, nullptr, [&](int, const TBackupResult& r) {
        // A file left alone because its target exists counts too: a
        // nightly run must not pass for a complete one.
        if (r.outcome != TBackupOutcome::Copied && r.outcome != TBackupOutcome::Skipped) ++notCopied;
        const QString result = OutcomeName(r.outcome);
        QString detail = r.outcome == TBackupOutcome::Copied ? r.newName : r.reason;
        if (!r.note.isEmpty()) detail += u'\t' + r.note;
        ctx.out.row(QJsonObject{{"file", r.sourcePath}, {"result", result}, {"name", r.newName}, {"target", r.target},
                                {"reason", r.reason}, {"note", r.note}},
                    result + u'\t' + r.sourcePath + u'\t' + detail);
        TPrinter::flush();
    });
    ctx.out.endRows();
    if (removed > 0)
        Err(QStringLiteral("removed %1 temporary file(s) of an interrupted backup from %2").arg(removed).arg(dest));
    return notCopied > 0 ? kExitFailed : 0;
}
