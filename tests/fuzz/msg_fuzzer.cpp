// libFuzzer harness for the .msg reader: arbitrary bytes opened as an item,
// every reading operation asked, every attachment saved into a scratch
// folder. Any error other than the reader's own, any crash, leak or
// sanitizer report, and any file that turns up outside the folder is a
// finding.
#include <gsf/gsf.h>

#include "message/outlook/MsgFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {
struct TScratch {
    QTemporaryDir parent;
    QString dest = parent.path() + "/dest/";
    TScratch() { QDir().mkpath(dest); }
};

TScratch& Scratch()
{
    static TScratch scratch;
    return scratch;
}

[[noreturn]] void Finding(const char* what, const QString& detail)
{
    std::fprintf(stderr, "FINDING: %s: %s\n", what, detail.toLocal8Bit().constData());
    std::abort();
}

void Exercise(TMsgFile& file, const QString& dest)
{
    TMsgMessage& m = file.Message();
    const int cp = m.CodePage(932);
    for (quint16 id : {0x007D, 0x1035, 0x0C1A, 0x0C1F, 0x0040, 0x0076, 0x0037, 0x5D01})
        (void)m.Props.String(id, cp);
    (void)m.Props.Time(0x0E06);
    (void)m.Body(932);
    (void)m.HtmlBody(932);
    (void)file.IsMailItem();
    for (const TMsgPropertySet& r : m.Recipients) (void)r.String(0x3001, cp);
    int n = 0;
    for (const TMsgAttachment& a : m.Attachments) {
        (void)a.DisplayName(cp);
        // Saved under a fixed name: the reader never picks the path itself.
        const QString out = dest + QString::number(n++);
        try {
            a.SaveAsFile(out, file.NameIds());
            // An attached item saved on its own must open again or be refused.
            if (a.IsEmbeddedMessage()) {
                try {
                    auto inner = TMsgFile::Open(out);
                    (void)inner->Message().Body(932);
                } catch (const TMsgError&) {
                }
            }
        } catch (const TMsgError&) {
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TScratch& scratch = Scratch();
    try {
        auto file = TMsgFile::FromBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
        Exercise(*file, scratch.dest);
    } catch (const TMsgError&) {
        // The reader's own refusal of a damaged or foreign file: expected.
    }

    const QStringList beside = QDir(scratch.parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (beside != QStringList{"dest"}) Finding("written outside the folder", beside.join(", "));
    QDir dest(scratch.dest);
    for (const QFileInfo& entry : dest.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (!entry.isFile() || entry.isSymLink()) Finding("not a plain file", entry.fileName());
        if (!dest.remove(entry.fileName())) Finding("cannot clean up", entry.fileName());
    }
    return 0;
}
