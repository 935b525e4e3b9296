// quillbox-cli tnef FILE DESTFOLDER/: extract a TNEF stream into an existing
// folder, then list what the folder holds, as the viewer does.
#include "cli/CliContext.h"

#include "tnef/TnefAttachmentParser.h"
#include "tnef/TnefReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

int CmdTnef(TCliContext& ctx, const QStringList& args)
{
    if (args.size() != 2) {
        Err("usage: quillbox-cli tnef [--json] FILE DESTFOLDER/");
        return 2;
    }
    QString folder = args.at(1);
    if (!QFileInfo(folder).isDir()) {
        Err(QStringLiteral("tnef: not a folder: ") + folder);
        return 2;
    }
    // Parse appends names to the folder as it stands.
    if (!folder.endsWith(u'/')) folder += u'/';

    QFile source(args.at(0));
    // Buffered: the many small header reads come from memory, while the
    // large copies bypass the buffer anyway.
    if (!source.open(QIODevice::ReadOnly)) {
        Err(QStringLiteral("tnef: %1: %2").arg(args.at(0), source.errorString()));
        return 1;
    }

    int status = 0;
    try {
        // The settings' code page is not wired into the CLI yet; the locale
        // gives the same default the program starts with.
        TTnefAttachmentParser parser(TnefDefaultAnsiCodePage());
        parser.Parse(&source, folder);
    } catch (const TTnefError& e) {
        Err(QString::fromStdString(e.what()));
        status = 1;
    }
    if (status != 0) return status;

    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (ctx.json) {
        QJsonArray files;
        for (const QFileInfo& entry : entries)
            files.append(QJsonObject{{"name", entry.fileName()}, {"size", entry.size()}});
        Out(QString::fromUtf8(QJsonDocument(QJsonObject{{"files", files}}).toJson(QJsonDocument::Compact)));
    } else {
        for (const QFileInfo& entry : entries)
            Out(entry.fileName() + u'\t' + QString::number(entry.size()));
    }
    return 0;
}
