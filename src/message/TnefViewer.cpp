#include "message/TnefViewer.h"

#include "message/AttachmentCommands.h"
#include "message/GMimeSupport.h"
#include "core/FileNames.h"
#include "tnef/TnefAttachmentParser.h"
#include "tnef/TnefReader.h"
#include "core/WorkingFolders.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <stdexcept>

namespace {
const QByteArray kTnefSignature("\x78\x9F\x3E\x22", 4);

bool StartsWithTnefSignature(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(4) == kTnefSignature;
}
} // namespace

// An empty name becomes "_" and ".." becomes "_..", so the path names an entry inside the folder,
// not the folder itself or its parent.
QString ScratchPath(const QString& folder, const QString& name)
{
    QString safe = CleanFileName(name);
    safe.replace('\\', '_');
    if (safe.isEmpty() || safe == "." || safe == "..") safe = "_" + safe;
    return PathJoin(folder, safe);
}

QString TnefFolder(const QString& workingFolder) { return PathJoin(MailDatFolder(workingFolder), "2nd/"); }

TTnefExtraction ExtractTnefAttachments(TCurrentMessage& message, const QString& workingFolder, int codePage,
                                       Dialogs& dialogs, int maxFiles)
{
    TTnefExtraction result;
    QSet<QString> listed;
    // Whatever the folder holds now joins the list, each name once.
    const auto listFolder = [&] {
        // Sorted within one pass only: b.txt from a first stream stays ahead of a.txt from a
        // second.
        for (const QFileInfo& fi : QDir(TnefFolder(workingFolder)).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
            if (!listed.contains(fi.fileName())) {
                listed.insert(fi.fileName());
                result.files << fi.fileName();
            }
    };
    const QString folder = TnefFolder(workingFolder);
    if (QFileInfo(folder).isDir()) RemoveFolderTree(folder, dialogs);
    for (const TAttachmentEntry& entry : message.AttachmentsI) {
        message.MLItemFileStr = ScratchPath(MailDatFolder(workingFolder), entry.caption);
        // Each entry's own part: a second winmail.dat is not the first one again.
        if (GMimeObject* part = entry.part ? entry.part : FindAttachmentPart(message, entry.caption)) {
            QString ignored;
            SavePartToFile(part, message.MLItemFileStr, &ignored);
        }
        // An entry without a part of its own can qualify only by the signature.
        const bool declared = entry.part && PartMimeType(entry.part).contains(QLatin1String("ms-tnef"));
        if (!declared && !StartsWithTnefSignature(message.MLItemFileStr)) continue;
        QFile stream(message.MLItemFileStr);
        if (!stream.open(QIODevice::ReadOnly)) {
            result.error = stream.errorString();
            return result;
        }
        // Made only once there is a stream to parse, so a message without TNEF data creates no
        // folder.
        QDir().mkpath(folder);
        try {
            TTnefAttachmentParser parser(codePage, maxFiles);
            parser.Parse(&stream, folder);
        } catch (const std::exception& e) {
            // What was read before the damage is kept and shown with the error.
            result.error = QString::fromUtf8(e.what());
            listFolder();
            return result;
        }
        listFolder();
    }
    return result;
}
