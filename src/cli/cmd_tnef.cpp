// quillbox-cli tnef FILE DESTFOLDER/: extract a TNEF stream into an existing
// folder, then list what the folder holds, as the viewer does (also after a
// failure part-way, with the error beside the list).
#include "cli/CliContext.h"

#include "core/SettingsFields.h"
#include "tnef/TnefAttachmentParser.h"
#include "tnef/TnefReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

int CmdTnef(TCliContext& ctx, TCliArgs& cliArgs)
{
    const QStringList args = cliArgs.positional();
    if (args.size() != 2) cliArgs.fail(QStringLiteral("a file and a folder are needed"));
    if (!cliArgs.ok()) return UsageError(ctx, cliArgs.error());
    QString folder = args.at(1);
    if (!QFileInfo(folder).isDir()) return UsageError(ctx, QStringLiteral("not a folder: ") + folder);
    // Parse appends names to the folder as it stands.
    if (!folder.endsWith(u'/')) folder += u'/';

    QFile source(args.at(0));
    // Buffered: the many small header reads come from memory, while the
    // large copies bypass the buffer anyway.
    if (!source.open(QIODevice::ReadOnly)) {
        Err(QStringLiteral("tnef: %1: %2").arg(args.at(0), source.errorString()));
        return 1;
    }

    // A stream that breaks part-way still leaves the files read before the
    // damage: they are listed like a whole stream's, the error goes beside
    // them ("error" in the JSON document, and on stderr) and the exit is 1.
    QString error;
    try {
        TTnefAttachmentParser parser(ReadAnsiCodePage(ctx.ini), ReadTnefMaxFiles(ctx.ini));
        parser.Parse(&source, folder);
    } catch (const TTnefError& e) {
        error = QString::fromStdString(e.what());
    }

    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QJsonArray files;
    QStringList lines;
    for (const QFileInfo& entry : entries) {
        files.append(QJsonObject{{"name", entry.fileName()}, {"size", entry.size()}});
        lines << entry.fileName() + u'\t' + QString::number(entry.size());
    }
    QJsonObject result{{"files", files}};
    if (!error.isEmpty()) result.insert(QStringLiteral("error"), error);
    ctx.out.object(result, lines);
    if (error.isEmpty()) return 0;
    Err(error);
    return kExitFailed;
}
