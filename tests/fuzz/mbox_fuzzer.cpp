// libFuzzer harness for the drop intake: arbitrary bytes split as an mbox
// (what a mail program hands over) and as message/rfc822 drop data. Every
// message must be a piece of the input, and every name must stay a plain
// file name in mail_dat.
#include "message/Intake.h"
#include "message/TnefViewer.h"

#include <QMimeData>

#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void Finding(const char* what, const QString& detail)
{
    std::fprintf(stderr, "FINDING: %s: %s\n", what, detail.toLocal8Bit().constData());
    std::abort();
}

void CheckItems(const QList<TDroppedItem>& items, qsizetype inputSize)
{
    qsizetype total = 0;
    for (const TDroppedItem& item : items) {
        total += item.data.size();
        if (item.fileName.isEmpty() || item.fileName.contains(u'/') || item.fileName.contains(QChar(0)))
            Finding("unusable name", item.fileName);
        const QString path = ScratchPath(QStringLiteral("/scratch/mail_dat"), item.fileName);
        if (!path.startsWith(QStringLiteral("/scratch/mail_dat/")) || path.mid(18).contains(u'/'))
            Finding("name leaves mail_dat", path);
    }
    // Messages are pieces of the input; unquoting only shortens them.
    if (total > inputSize) Finding("messages larger than the input", QString::number(total));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)LooksLikeMbox(bytes);
    CheckItems(SplitMbox(bytes), bytes.size());

    QMimeData drop;
    drop.setData(QStringLiteral("message/rfc822"), bytes);
    QString refusal;
    CheckItems(DroppedItems(drop, &refusal), bytes.size());
    return 0;
}
