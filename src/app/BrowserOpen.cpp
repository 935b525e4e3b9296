#include "app/BrowserOpen.h"

#include <QElapsedTimer>
#include <QProcess>
#include <memory>

namespace {
// xdg-open's own failures (no method, no program) come at once; a browser it
// waits on comes later.
constexpr qint64 kOwnFailureMs = 10000;
} // namespace

void OpenInBrowser(const QUrl& url, std::function<void()> failed)
{
    // No parent: the window closing must not end a browser that xdg-open
    // runs as its own child.
    auto* process = new QProcess;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    auto report = std::make_shared<std::function<void()>>(std::move(failed));
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        if (*report) (*report)();
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, report, started](int code, QProcess::ExitStatus status) {
                         const bool bad = status != QProcess::NormalExit || code != 0;
                         if (bad && started->elapsed() < kOwnFailureMs && *report) (*report)();
                         process->deleteLater();
                     });
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}
