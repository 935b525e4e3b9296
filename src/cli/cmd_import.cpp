// quillbox-cli import: reads each file as the viewer does and registers it
// through the same registration run as the window's batch intake.
#include "cli/CliContext.h"
#include "cli/StoreSession.h"
#include "core/WorkingFolders.h"
#include "message/CurrentMessage.h"
#include "cli/ImportArchives.h"
#include "cli/MessageFileReader.h"
#include "store/ImportRegistration.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Each lane holds its batch's pairs in memory until the commit.
constexpr int kMaxBatch = 100000;

QString ResultWord(const TRegistrationRun::TResult& r)
{
    switch (r.result) {
    case TRegisterResult::Inserted: return QStringLiteral("inserted");
    case TRegisterResult::Updated: return QStringLiteral("updated");
    default: return QStringLiteral("refused");
    }
}
} // namespace

int CmdImport(TCliContext& ctx, TCliArgs& cliArgs)
{
    TStoreSession session;
    session.configure(ctx, cliArgs);
    const bool noBodyIndex = cliArgs.flag(QStringLiteral("--no-body-index"));
    const QString batchText = cliArgs.value(QStringLiteral("--batch"), QString::number(TRegistrationRun::kBulkMessages));
    bool batchOk = false;
    const int batch = batchText.toInt(&batchOk);
    if (!batchOk || batch < 1 || batch > kMaxBatch)
        cliArgs.fail(QStringLiteral("--batch takes a count of messages from 1 to %1, not \"%2\"").arg(kMaxBatch).arg(batchText));
    QList<TArchiveSource> sources;
    const std::pair<const char*, TArchiveKind> archiveOptions[] = {
        {"--maildir", TArchiveKind::Maildir}, {"--mbox", TArchiveKind::Mbox}, {"--thunderbird", TArchiveKind::Thunderbird}};
    for (const auto& [option, kind] : archiveOptions)
        for (const QString& path : cliArgs.values(QLatin1String(option))) sources.append({kind, path});
    const QStringList args = cliArgs.positional();
    if (args.isEmpty() && sources.isEmpty()) cliArgs.fail(QStringLiteral("no file given"));
    if (!args.isEmpty() && !sources.isEmpty())
        cliArgs.fail(QStringLiteral("message files and --maildir/--mbox/--thunderbird are separate imports"));
    for (const TArchiveSource& s : sources) {
        TArchiveSource found;
        QString why;
        if (!ClassifyArchivePath(s.path, &found, &why)) cliArgs.fail(why);
        else if (found.kind != s.kind && !(s.kind == TArchiveKind::Thunderbird && found.kind != TArchiveKind::Mbox))
            cliArgs.fail(QStringLiteral("%1 is not what its option names").arg(s.path));
    }
    if (!cliArgs.ok()) return UsageError(ctx, cliArgs.error());
    if (!session.open(session.mayCreate())) return kExitFailed;
    // A bulk load may leave the body index to a later reindex; searches
    // read every body until then.
    session.store().setIndexBodies(!noBodyIndex);
    if (!sources.isEmpty()) return ImportArchives(ctx, session, sources);

    const QString mailDat = MailDatFolder(ctx.workDir);
    const bool madeMailDat = !QFileInfo::exists(mailDat) && QDir().mkpath(mailDat);

    ctx.out.beginRows();
    int committedSoFar = 0;
    bool reportsFromLoop = true;
    const TRegistrationRun::Reporter reporter = [&](const TRegistrationRun::TResult& r) {
        const QString word = ResultWord(r);
        ctx.out.row(QJsonObject{{"file", r.name}, {"result", word}, {"reason", r.reason}},
                    r.reason.isEmpty() ? word + u'\t' + r.name : word + u'\t' + r.name + u'\t' + r.reason);
        ++committedSoFar;
        // Lanes report while the last files are still being committed.
        if (!reportsFromLoop) TPrinter::flush();
    };
    // The lines of a commit reach a pipe at once, not when a buffer fills.
    auto flushIfReported = [&, reported = 0]() mutable {
        if (committedSoFar == reported) return;
        reported = committedSoFar;
        TPrinter::flush();
    };

    // On a server store several attachments write at once, each logging in
    // as the session's own connection did (a password typed at the prompt
    // included, held in memory only); an embedded store has one writer.
    TStoreAttachmentParams laneParams = session.attachmentParams();
    laneParams.commitEvery = batch;
    TImportRegistration writer(session.store(), laneParams, ctx.dialogs, reporter);
    auto refuse = [&](const QString& name, const QString& reason) { writer.refuse(name, reason); };

    TCliMessageReader reader(ctx);
    const int total = static_cast<int>(args.size());
    for (int i = 0; i < total; ++i) {
        const QString& name = args.at(i);
        const QString path = QFileInfo(name).absoluteFilePath();
        if (total > 1) Err(QStringLiteral("[%1/%2] %3").arg(i + 1).arg(total).arg(name));
        if (!QFileInfo(path).isFile()) {
            refuse(name, kNotAFileText);
        } else {
            TCurrentMessage message;
            TRecordingMessageView view;
            if (!reader.read(path, message, view)) {
                refuse(name, kUnreadableMessageText);
            } else {
                TRegistrationInput in;
                in.header = view.header;
                in.MDatType = message.MDatType;
                in.bodyText = view.textLines.join(QStringLiteral("\r\n"));
                in.awk_MessageFile = message.awk_MessageFile;
                in.MessageFile = message.MessageFile;
                // An Outlook item is registered from its copy in mail_dat,
                // which the next read removes: such a message is stored
                // here, before the reader moves on.
                if (in.awk_MessageFile != path) writer.addAndCommit(name, in);
                else writer.add(name, in);
            }
        }
        flushIfReported();
    }
    reportsFromLoop = false;
    writer.finish();
    const int refused = writer.refused();
    flushIfReported();
    ctx.out.endRows();
    reader.finish();
    if (madeMailDat) RemoveFolderTree(mailDat, ctx.dialogs);
    return refused > 0 ? kExitFailed : 0;
}
