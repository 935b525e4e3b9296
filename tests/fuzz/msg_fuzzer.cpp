// libFuzzer harness for the .msg reader: arbitrary bytes opened as an item,
// every reading operation asked, every attachment saved into a scratch
// folder; then the same bytes as a file read through the automation
// interface, as the viewer and quillbox-cli read it, where only
// TOutlookError may come out. Any other error, any crash, leak or sanitizer
// report, and any file that turns up outside the folder is a finding.
#include <gsf/gsf.h>

#include "message/outlook/MsgFile.h"
#include "message/outlook/MsgOutlook.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {
struct TScratch {
    QTemporaryDir parent{QStringLiteral("/dev/shm/msg_fuzzer-XXXXXX")};
    QString dest = parent.path() + "/dest/";
    QString item = parent.path() + "/item.msg";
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

// A call the reader makes; the interface's refusal is expected, anything
// else leaves the harness and is reported.
template <typename F>
void Ask(F&& call)
{
    try {
        call();
    } catch (const TOutlookError&) {
    }
}

// What ReadOutlookItem asks of an item, and the saves of the viewer.
void ExerciseInterface(const QString& itemPath, const QString& dest)
{
    TMsgOutlook outlook(932);
    std::unique_ptr<IOutlookMailItem> mail;
    try {
        mail = outlook.Create()->GetNameSpace(QStringLiteral("MAPI"))->OpenSharedItem(itemPath);
    } catch (const TOutlookError&) {
        return;
    }
    for (const char* tag : {"0x007d001f", "0x1035001f", "0x0c1a001f", "0x0c1f001f", "0x0040001f", "0x0076001f",
                            "0x0037001e", "0x3fde0003"})
        Ask([&] { (void)mail->GetProperty(QString::fromLatin1(tag)); });
    Ask([&] { (void)mail->ReceivedTime(); });
    Ask([&] { (void)mail->Subject(); });
    Ask([&] { (void)mail->Body(); });
    Ask([&] { (void)mail->HtmlBody(); });
    int count = 0;
    Ask([&] { count = mail->AttachmentCount(); });
    for (int i = 1; i <= count; ++i) {
        std::unique_ptr<IOutlookAttachment> a;
        Ask([&] { a = mail->Attachment(i); });
        if (!a) continue;
        Ask([&] { (void)a->DisplayName(); });
        Ask([&] { (void)a->GetProperty(QStringLiteral("0x3703001f")); });
        Ask([&] { (void)a->GetProperty(QStringLiteral("0x3707001f")); });
        Ask([&] { a->SaveAsFile(dest + QStringLiteral("i") + QString::number(i)); });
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

    QFile item(scratch.item);
    if (!item.open(QIODevice::WriteOnly | QIODevice::Truncate) || item.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        Finding("cannot write the item", scratch.item);
    item.close();
    ExerciseInterface(scratch.item, scratch.dest);

    const QStringList beside = QDir(scratch.parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (beside != QStringList{"dest", "item.msg"}) Finding("written outside the folder", beside.join(", "));
    QDir dest(scratch.dest);
    for (const QFileInfo& entry : dest.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (!entry.isFile() || entry.isSymLink()) Finding("not a plain file", entry.fileName());
        if (!dest.remove(entry.fileName())) Finding("cannot clean up", entry.fileName());
    }
    return 0;
}
