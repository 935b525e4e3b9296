// quillbox-cli reindex: indexes the bodies that wait for the body index
// (a store made before it), or with --full drops the index and builds it
// again. Progress goes to stderr; it can be interrupted and run again.
#include "cli/CliContext.h"
#include "cli/StoreSession.h"
#include "store/DmLdb.h"
#include "store/bodyindex/BodyIndexBuild.h"

#include <QElapsedTimer>

int CmdReindex(TCliContext& ctx, TCliArgs& args)
{
    TStoreSession session;
    session.configure(ctx, args);
    const bool full = args.flag(QStringLiteral("--full"));
    if (!args.positional().isEmpty()) args.fail(QStringLiteral("unexpected arguments"));
    if (!args.ok()) return UsageError(ctx, args.error());
    if (!session.open(false)) return kExitFailed;

    QElapsedTimer clock;
    clock.start();
    QString error;
    TBodyIndexRun run;
    try {
        TBodyIndexBuilder builder(session.store().attachment(), session.store().lockTimeout());
        if (full && !builder.clear(&error)) {
            Err(QStringLiteral("reindex: ") + error);
            return kExitFailed;
        }
        QElapsedTimer shown;
        shown.start();
        const auto progress = [&](qint64 done, qint64 total) {
            if (done == total || shown.elapsed() >= 1000) {
                Err(QStringLiteral("本文索引 %1 / %2").arg(done).arg(total));
                shown.restart();
            }
            return true;
        };
        if (!RunBodyIndexBuild(builder, progress, &run, &error)) {
            Err(QStringLiteral("reindex: ") + error + QStringLiteral("\r\n(作成済みの分は残っています。もう一度実行すると続きから作成します)"));
            return kExitFailed;
        }
    } catch (const std::exception& e) {
        Err(QStringLiteral("reindex: ") + QString::fromStdString(e.what()));
        return kExitFailed;
    }
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    ctx.out.object(QJsonObject{{"result", "indexed"}, {"indexed", run.indexed}, {"full", full}, {"seconds", seconds}},
                   {QStringLiteral("indexed\t%1\t%2 s").arg(run.indexed).arg(seconds, 0, 'f', 1)});
    return 0;
}
