/*
 * Counts the message bodies still waiting for the index and, if there are some, builds it behind a
 * window-modal dialog. One callback both refreshes the dialog and tells the build whether to go
 * on. A failure, a stop or a finish each ends as one line through status; with nothing waiting it
 * returns silently.
 */
#include "app/BodyIndexProgress.h"

#include "store/DmLdb.h"
#include "store/bodyindex/BodyIndexBuild.h"

#include <QApplication>
#include <QProgressDialog>

void BuildBodyIndexWithProgress(QWidget* parent, TDm_Ldb& store, const std::function<void(const QString&)>& status)
{
    QString error;
    TBodyIndexRun run;
    try {
        TBodyIndexBuilder builder(store.attachment(), store.lockTimeout());
        qint64 pending = 0;
        if (!builder.countPending(&pending, &error)) {
            status(QStringLiteral("本文索引を確認できませんでした: ") + error);
            return;
        }
        // Returns before the dialog exists, so an up-to-date store opens without a flash of it.
        if (pending == 0) return;
        QProgressDialog dialog(parent);
        dialog.setWindowTitle(QStringLiteral("本文索引の作成"));
        dialog.setCancelButtonText(QStringLiteral("中断"));
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setMinimumDuration(0);
        // Otherwise the dialog would reset and hide itself as soon as the value reached the
        // maximum.
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        const auto progress = [&](qint64 done, qint64 total) {
            dialog.setMaximum(static_cast<int>(qMin<qint64>(total, INT_MAX)));
            dialog.setValue(static_cast<int>(qMin<qint64>(done, INT_MAX)));
            dialog.setLabelText(QStringLiteral("本文を速く検索するための索引を作成しています (%1 / %2 件)\n"
                                               "中断しても、次にデータベースを開いたときに続きから作成します。")
                                    .arg(done)
                                    .arg(total));
            // Lets the new label be drawn and a click on 中断 arrive before the flag is read.
            QApplication::processEvents();
            return !dialog.wasCanceled();
        };
        if (!RunBodyIndexBuild(builder, progress, &run, &error)) {
            status(QStringLiteral("本文索引を作成できませんでした: ") + error);
            return;
        }
    } catch (const std::exception& e) {
        status(QStringLiteral("本文索引を作成できませんでした: ") + QString::fromStdString(e.what()));
        return;
    }
    // A stop comes back as success, so only this flag tells it from a full build.
    if (run.stopped)
        status(QStringLiteral("本文索引の作成を中断しました (%1 / %2 件)。次にデータベースを開いたときに続きから作成します")
                   .arg(run.indexed)
                   .arg(run.total));
    else
        status(QStringLiteral("本文索引を作成しました (%1 件)").arg(run.indexed));
}
