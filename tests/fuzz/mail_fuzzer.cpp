// libFuzzer harness for the e-mail reader: arbitrary bytes written to a
// scratch file and read with ReadMailFile as the window reads a dropped
// file, TNEF attachments unpacked into mail_dat/2nd/ as well. Any crash,
// leak, sanitizer report or hang, and any file that turns up outside the
// working folder's mail_dat, is a finding.
#include "core/Dialogs.h"
#include "core/ParameterList.h"
#include "core/WorkingFolders.h"
#include "message/CurrentMessage.h"
#include "message/HeadlessReaderHooks.h"
#include "message/MailReader.h"
#include "message/MessageView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {
// Boxes are only counted: a box is an answer to bad input, not a finding.
class TQuietDialogs : public Dialogs {
public:
    void information(const QString&) override {}
    void error(const QString&) override {}
    Answer question(const QString&, Answer preselected) override { return preselected; }
    QStringList openFiles(const QString&, const QString&, const QStringList&, int*) override { return {}; }
    QString saveFile(const QString&, const QString&, const QStringList&, int*) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
};

struct TScratch {
    // parent/ holds work/ only; work/ holds mail_dat/ only.
    QTemporaryDir parent;
    QString work = parent.path() + "/work";
    QString mailDat = work + "/mail_dat";
    TScratch() { QDir().mkpath(mailDat); }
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

void ExpectOnly(const QString& folder, const QStringList& names)
{
    const QStringList found = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (found != names) Finding("written outside mail_dat", folder + ": " + found.join(", "));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TScratch& scratch = Scratch();
    const QString path = scratch.mailDat + "/input.eml";
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) Finding("cannot write the input", path);
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }

    TQuietDialogs dialogs;
    TParameterList params;
    TCurrentMessage message;
    TRecordingMessageView view;
    THeadlessReaderHooks hooks(scratch.work, 932, dialogs);
    message.MessageFile = path;
    message.awk_MessageFile = path;
    {
        TMailReader reader(message, params, view, dialogs, scratch.work, &hooks);
        reader.setInterfaceWait(nullptr);
        reader.ReadMailFile(path);
    }
    ClearMessageView(message, view);

    ExpectOnly(scratch.parent.path(), {"work"});
    ExpectOnly(scratch.work, {"mail_dat"});
    // What the reader left in mail_dat goes before the next input.
    QDir mailDat(scratch.mailDat);
    for (const QFileInfo& entry : mailDat.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (entry.isSymLink()) Finding("symbolic link in mail_dat", entry.fileName());
        if (entry.isDir()) QDir(entry.filePath()).removeRecursively();
        else mailDat.remove(entry.fileName());
    }
    return 0;
}
