/*
 * Runs one archive import from start to exit status. Each message's outcome comes back through a
 * reporter and goes to stdout as a row, while progress, errors and the closing summary go to
 * stderr. Signal handlers are in place only while the import runs; they set a flag that the import
 * asks for through a hook.
 */
#include "cli/ImportArchives.h"

#include "cli/CliContext.h"
#include "cli/StoreSession.h"

#include <QJsonObject>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
// A handler may interrupt the program at any instruction, so it only writes this flag, of the type
// C++ allows for that.
volatile std::sig_atomic_t gStop = 0;

void OnInterrupt(int) { gStop = 1; }

// Ctrl+C (or a kill) stops the run after the message at hand; what is
// committed stays and a second run goes on from there.
class TStopOnSignal {
public:
    TStopOnSignal()
    {
        // The zeroed flags leave SA_RESTART off, so a blocking system call may return early with
        // EINTR when the signal arrives.
        struct sigaction sa{};
        sa.sa_handler = OnInterrupt;
        sigemptyset(&sa.sa_mask);
        for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &sa, &FOld[i]);
    }
    ~TStopOnSignal()
    {
        for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &FOld[i], nullptr);
    }

private:
    static constexpr int kSignals[2] = {SIGINT, SIGTERM};
    struct sigaction FOld[2];
};
} // namespace

int ImportArchives(TCliContext& ctx, TStoreSession& session, const QList<TArchiveSource>& sources)
{
    ctx.out.beginRows();
    const TArchiveIntake::Reporter reporter = [&](const TArchiveIntake::TResult& r) {
        const QString word = OutcomeWord(r.outcome);
        ctx.out.row(QJsonObject{{"file", r.name}, {"result", word}, {"reason", r.reason}},
                    r.reason.isEmpty() ? word + u'\t' + r.name : word + u'\t' + r.name + u'\t' + r.reason);
    };
    TArchiveIntake intake(session.store(), session.attachmentParams(), ctx.dialogs, ctx.workDir, reporter);
    intake.setParameters(ctx.params);
    // Unreadable keys do not end the import; they are only reported.
    if (!intake.keysError().isEmpty())
        Err(QStringLiteral("the stored keys could not be read, stored messages are updated: ") + intake.keysError());

    // Progress only for a person watching: a pipe or a log gets the report alone.
    const bool terminal = isatty(STDERR_FILENO);
    TArchiveRunHooks hooks;
    if (terminal)
        hooks.progress = [](const TArchiveProgress& p) {
            // Rows still buffered for stdout go out first, so they do not appear after newer
            // progress text. The escape sequence then returns to the line's start and clears it,
            // so each progress text replaces the last.
            TPrinter::flush();
            std::fprintf(stderr, "\r\033[K%s", ProgressText(p).toLocal8Bit().constData());
            std::fflush(stderr);
        };
    hooks.stopRequested = [] { return gStop != 0; };
    hooks.sourceError = [terminal](const QString& text) {
        if (terminal) std::fputs("\r\033[K", stderr);
        Err(text);
    };
    // Cleared before the handlers are installed; clearing it afterwards could lose a signal that
    // had just arrived.
    gStop = 0;
    TArchiveRunResult run;
    {
        // The inner block ends the handlers' life right after the run, so during the summary
        // Ctrl+C has its previous effect again.
        TStopOnSignal stopOnSignal;
        run = RunArchiveImport(intake, sources, hooks);
    }
    if (terminal) std::fputs("\n", stderr);
    TPrinter::flush();
    ctx.out.endRows();
    QString summary = QStringLiteral("%1 inserted, %2 updated, %3 duplicates, %4 refused")
                          .arg(intake.inserted())
                          .arg(intake.updated())
                          .arg(intake.duplicates())
                          .arg(intake.refused());
    if (run.expunged > 0) summary += QStringLiteral(", %1 expunged left out").arg(run.expunged);
    Err(summary);
    if (!run.commitError.isEmpty()) Err(run.commitError);
    if (run.stopped) {
        Err(QStringLiteral("stopped: what is reported above is stored; run the same import again to go on"));
        return kExitFailed;
    }
    // Duplicates are no failure: 5 inserted and 3 duplicates give 0, but a single refused message
    // gives 1.
    return intake.refused() > 0 || run.sourceErrors > 0 || !run.commitError.isEmpty() ? kExitFailed : 0;
}
