// quillbox-cli imap-sync: copies the messages of IMAP folders into the
// store through the archive intake, incrementally. The server is only read
// (EXAMINE, BODY.PEEK[]); the password comes from the keyring.
#include "cli/CliContext.h"
#include "archive/ArchiveImport.h"
#include "cli/StoreSession.h"
#include "imap/ImapLogin.h"
#include "imap/ImapSync.h"

#include <QElapsedTimer>
#include <cstdio>
#include <unistd.h>

namespace {
// "INBOX: 1200 messages, 350/s, 0:25 left" on one terminal line, at most a
// few times a second, in the words of the archive import's progress.
class TTerminalProgress {
public:
    // Progress is drawn only when stderr is a terminal, so a redirected log gets no control
    // sequences.
    TTerminalProgress() : FOn(isatty(STDERR_FILENO)) { FClock.start(); }
    ~TTerminalProgress() { end(); }
    // Draws at most once in 250 ms, except that a call with done equal to total always gets
    // through, so the final count is shown.
    void show(const QString& folder, int done, int total)
    {
        if (!FOn || (FClock.elapsed() - FLast < 250 && done < total)) return;
        // A new folder starts its own line and its own clock, so the elapsed time passed to
        // ProgressText covers that folder alone.
        if (folder != FFolder) {
            end();
            FFolder = folder;
            FStart = FClock.elapsed();
        }
        FLast = FClock.elapsed();
        TArchiveProgress p;
        p.messages = done;
        // 300 of 1200 gives 0.25; a total of 0 counts as complete and avoids a division by zero.
        p.fraction = total > 0 ? double(done) / total : 1.0;
        p.elapsedMs = FLast - FStart;
        const QString line = folder + QStringLiteral(": ") + ProgressText(p);
        // The carriage return goes back to the line's start and the escape sequence erases to its
        // end, so a shorter text leaves no remains of a longer one.
        std::fprintf(stderr, "\r\033[K%s", line.toLocal8Bit().constData());
        std::fflush(stderr);
        FShown = true;
    }
    // Does nothing unless a line is pending, so the destructor may call it again after an explicit
    // end().
    void end()
    {
        if (FShown) std::fputs("\n", stderr);
        FShown = false;
    }

private:
    bool FOn;
    bool FShown = false;
    QElapsedTimer FClock;
    // Starting at -1000 lets the first call through the 250 ms limit: at 0 ms elapsed the
    // difference is already 1000.
    qint64 FLast = -1000, FStart = 0;
    QString FFolder;
};
} // namespace

int CmdImapSync(TCliContext& ctx, TCliArgs& args)
{
    // The IMAP server's options first: --host here names it, the store's
    // server is --db-host.
    TImapSettings imap;
    const bool haveHost = args.has(QStringLiteral("--host"));
    imap.host = args.value(QStringLiteral("--host")).trimmed();
    imap.user = args.value(QStringLiteral("--user"));
    const QString portText = args.value(QStringLiteral("--port"));
    const bool startTls = args.flag(QStringLiteral("--starttls"));
    const bool tls = args.flag(QStringLiteral("--tls"));
    QStringList folders = args.values(QStringLiteral("--folder"));
    ReadImapConnectionSettings(ctx.ini, &imap);
    // The value read from the settings is the default here, so this line has to follow
    // ReadImapConnectionSettings.
    imap.caFile = args.value(QStringLiteral("--ca-file"), imap.caFile);
    TStoreSession session;
    session.configure(ctx, args, QStringLiteral("--db-host"));

    if (!haveHost || imap.host.isEmpty()) args.fail(QStringLiteral("--host is missing"));
    if (imap.user.isEmpty()) args.fail(QStringLiteral("--user is missing"));
    if (startTls && tls) args.fail(QStringLiteral("--starttls and --tls exclude each other"));
    // With both flags given the error is already recorded, so the choice made here is never used.
    imap.tls = tls ? TImapTls::Implicit : startTls ? TImapTls::StartTls : TImapTls::None;
    if (!portText.isEmpty()) {
        bool ok = false;
        // Text that is not a number clears ok and fails like an out-of-range port; without --port
        // this block leaves imap.port alone.
        imap.port = portText.toInt(&ok);
        if (!ok || imap.port < 1 || imap.port > 65535) args.fail(QStringLiteral("--port takes a number from 1 to 65535"));
    }
    // A folder named twice is synced once, and no --folder at all means INBOX.
    folders.removeDuplicates();
    if (folders.isEmpty()) folders << QStringLiteral("INBOX");
    for (const QString& f : folders)
        if (f.isEmpty()) args.fail(QStringLiteral("--folder is empty"));
    if (!args.positional().isEmpty()) args.fail(QStringLiteral("unexpected arguments"));
    if (!args.ok()) return UsageError(ctx, args.error());

    QString error;
    // The password is resolved before the store or the server is opened, so a failure here leaves
    // both untouched.
    if (!ResolveImapPassword(imap.host, imap.user, &imap.password, &error)) {
        Err(QStringLiteral("imap-sync: ") + error);
        return kExitFailed;
    }
    if (!session.open(session.mayCreate())) return kExitFailed;

    TImapSession server(imap);
    if (!server.open()) {
        Err(QStringLiteral("imap-sync: %1:%2: %3").arg(imap.host).arg(imap.effectivePort()).arg(server.error()));
        return kExitFailed;
    }

    ctx.out.beginRows();
    TTerminalProgress progress;
    const TArchiveIntake::Reporter printMessage = [&](const TArchiveIntake::TResult& r) {
        const QString word = OutcomeWord(r.outcome);
        ctx.out.row(QJsonObject{{"message", r.name}, {"result", word}, {"reason", r.reason}},
                    r.reason.isEmpty() ? word + u'\t' + r.name : word + u'\t' + r.name + u'\t' + r.reason);
    };
    // The sync and the intake need each other: the intake is built with the sync's report
    // callback, and the sync gets the intake through setIntake(). Both links must be in place
    // before syncFolder() runs.
    TImapSync sync(session.store(), server, ImapAccountKey(imap.user, imap.host), printMessage);
    TArchiveIntake intake(session.store(), session.attachmentParams(), ctx.dialogs, ctx.workDir, sync.onReport());
    sync.setIntake(&intake);
    sync.setProgress([&](const QString& folder, int done, int total) {
        progress.show(folder, done, total);
        TPrinter::flush();
    });

    bool ok = true;
    for (const QString& folder : folders) {
        // A failed folder only marks the run as failed; the loop goes on to the next unless the
        // connection dropped.
        if (!sync.syncFolder(folder)) ok = false;
        // A broken connection ends the run: the other folders wait for the next one.
        if (server.failure() == TImapFailure::Dropped) break;
    }
    // Ends the pending progress line so that the messages below start on a line of their own.
    progress.end();
    // Runs after a dropped connection as well, and before the folder reports and the refused count
    // are read.
    if (!sync.finish(&error)) {
        ok = false;
        Err(QStringLiteral("imap-sync: ") + error);
    }
    server.close();
    for (const TImapSync::TFolderReport& f : sync.folders()) {
        ctx.out.row(QJsonObject{{"folder", f.folder},
                                {"uidvalidity", qint64(f.uidValidity)},
                                {"restarted", f.restarted},
                                {"new", f.newMessages},
                                {"highest_uid", qint64(f.highestUid)},
                                {"error", f.error}},
                    QStringLiteral("folder\t%1\tuidvalidity=%2\tnew=%3\thighest_uid=%4%5%6")
                        .arg(f.folder)
                        .arg(f.uidValidity)
                        .arg(f.newMessages)
                        .arg(f.highestUid)
                        .arg(f.restarted ? QStringLiteral("\trestarted") : QString())
                        .arg(f.error.isEmpty() ? QString() : u'\t' + f.error));
        // A folder's error goes to stderr as well as into its row, so it is seen when stdout is
        // piped away.
        if (!f.error.isEmpty()) Err(QStringLiteral("imap-sync: %1: %2").arg(f.folder, f.error));
    }
    ctx.out.endRows();
    // Refused messages fail the run even when every folder synced without an error.
    if (intake.refused() > 0) ok = false;
    return ok ? 0 : kExitFailed;
}
