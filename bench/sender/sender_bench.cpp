// Builds the mass mail's messages for many recipients with a 1 MB
// attachment, through the same run and message builder as the window and
// quillbox-cli, and reports messages per second and peak memory. Each
// message is written out in full (as the SMTP transport does) and checked to
// carry the attachment. Its peer on the same data: base64 of the attachment
// alone, once per recipient, the floor any builder pays. A dry run into a
// folder (files really written) is timed on a smaller count.
#include "core/Dialogs.h"
#include "sender/SendRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {
long PeakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Writes every message to memory as the SMTP transport would and checks it.
class TCountingTransport : public ISendTransport {
public:
    explicit TCountingTransport(QByteArray marker) : FMarker(std::move(marker)) {}
    TSendResult deliver(int, const QString&, const QString&, TSmtpMessage& message) override
    {
        QByteArray bytes;
        TSendResult r;
        if (!message.toBytes(&bytes) || !bytes.contains(FMarker)) {
            r.text = QStringLiteral("message without its attachment");
            return r;
        }
        bytes_ += bytes.size();
        ++messages;
        r.ok = true;
        return r;
    }
    qint64 bytes_ = 0;
    int messages = 0;

private:
    QByteArray FMarker;
};

TSendJob Job(int recipients, const QString& attachment)
{
    TSendJob job;
    for (int i = 0; i < recipients; ++i)
        job.rows.append({QStringLiteral("\"利用者 %1様\" <user%1@example.jp>%2").arg(i).arg(i % 3 == 0 ? ">U" : ""), true});
    job.templateText = QStringLiteral("[$ToName]様\n\nいつもお世話になっております。～ご案内～\n").repeated(20);
    job.subject = QStringLiteral("新年会のご案内～第２回");
    job.fromLine = QStringLiteral("\"幹事\" <me@example.jp>");
    job.fromName = QStringLiteral("幹事 花子");
    job.attachments = {{QStringLiteral("案内.pdf"), attachment}};
    return job;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int large = argc > 1 ? atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    QByteArray payload(1 << 20, '\0');
    for (char& c : payload) c = char(QRandomGenerator::global()->bounded(256));
    const QString attachment = dir.filePath("attachment.bin");
    QFile f(attachment);
    if (!f.open(QIODevice::WriteOnly) || f.write(payload) != payload.size()) return 1;
    f.close();
    // The first line of the attachment's base64 as the message wraps it.
    const QByteArray marker = payload.left(57).toBase64();
    TConsoleDialogs dialogs;

    std::printf("recipients  messages/s  MB/s  peak RSS (MB)\n");
    for (int n : {large / 10, large}) {
        TCountingTransport transport(marker);
        QElapsedTimer t;
        t.start();
        const TRunOutcome out = RunSendPasses(Job(n, attachment), transport, dialogs, TSendEvents{});
        const double s = t.nsecsElapsed() / 1e9;
        if (out.end != TRunEnd::Done || transport.messages != n + 1) {
            std::fprintf(stderr, "run failed: %d of %d built: %s\n", transport.messages, n + 1, qPrintable(out.cause));
            return 1;
        }
        std::printf("%10d  %10.0f  %5.0f  %8.1f\n", n, transport.messages / s, transport.bytes_ / s / 1e6, PeakRssKb() / 1024.0);
    }

    // Peer: base64 of the attachment alone, once per recipient.
    {
        QElapsedTimer t;
        t.start();
        qint64 total = 0;
        for (int i = 0; i < large; ++i) total += payload.toBase64().size();
        const double s = t.nsecsElapsed() / 1e9;
        std::printf("peer: base64 of the attachment alone: %.0f per second (%lld bytes)\n", large / s, (long long)total);
    }

    // Dry run into a folder, as quillbox-cli send --dry-run does.
    {
        const int n = 200;
        const QString out = dir.filePath("dry");
        QDir().mkpath(out);
        TDryRunTransport transport(out);
        QElapsedTimer t;
        t.start();
        const TRunOutcome r = RunSendPasses(Job(n, attachment), transport, dialogs, TSendEvents{});
        const double s = t.nsecsElapsed() / 1e9;
        const QStringList files = QDir(out).entryList({"*.eml"}, QDir::Files);
        qint64 size = 0;
        for (const QString& name : files) size += QFileInfo(QDir(out).filePath(name)).size();
        if (r.end != TRunEnd::Done || files.size() != n + 1 || size < qint64(n) * payload.size()) {
            std::fprintf(stderr, "dry run wrote %lld files, %lld bytes\n", (long long)files.size(), (long long)size);
            return 1;
        }
        std::printf("dry run into a folder: %d files, %.0f MB, %.0f messages per second\n", int(files.size()), size / 1e6,
                    files.size() / s);
    }
    return 0;
}
