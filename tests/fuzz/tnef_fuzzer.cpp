// libFuzzer harness: Parse on arbitrary bytes into a scratch folder. Any
// error other than the decoder's own, any crash, leak or sanitizer report,
// and any file that turns up outside the folder is a finding.
#include "tnef/TnefAttachmentParser.h"
#include "tnef/internal/TnefAttributeConsts.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {
struct TScratch {
    // parent/ holds only dest/; anything else appearing in parent escaped.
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TScratch& scratch = Scratch();
    QBuffer source;
    source.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    source.open(QIODevice::ReadOnly);
    try {
        TTnefAttachmentParser(1252).Parse(&source, scratch.dest);
    } catch (const TTnefError&) {
        // The decoder's own refusal of a malformed stream: expected.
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
