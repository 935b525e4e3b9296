/*
 * Picks one of two readers by the file's type code and lets it fill the caller's message and view.
 * Type "2" is read from a copy in the mail_dat folder, the rest in place. Copies stay listed in
 * FCopies until finish(), which the next read and the destructor both call.
 */
#include "cli/MessageFileReader.h"

#include "core/SettingsFields.h"
#include "core/WorkingFolders.h"
#include "message/Intake.h"
#include "message/MailReader.h"
#include "message/TnefViewer.h"

#include <QFile>
#include <QFileInfo>

TCliMessageReader::TCliMessageReader(TCliContext& ctx, IReaderHooks* hooks)
    : FCtx(ctx), FHooks(hooks), FOutlook(ReadAnsiCodePage(ctx.ini))
{
}

TCliMessageReader::~TCliMessageReader() { finish(); }

void TCliMessageReader::finish()
{
    // The item is released before the files it was read from are deleted.
    FSession.release();
    for (const QString& copy : FCopies) QFile::remove(copy);
    FCopies.clear();
}

bool TCliMessageReader::read(const QString& path, TCurrentMessage& message, TRecordingMessageView& view)
{
    finish();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    message.MessageFile = absolute;
    if (FileTypeCode(absolute) != QLatin1String("2")) {
        message.awk_MessageFile = absolute;
        TMailReader reader(message, FCtx.params, view, FCtx.dialogs, FCtx.workDir, FHooks);
        reader.setInterfaceWait(nullptr);  // no window to paint
        reader.ReadMailFile(absolute);
        return reader.completed();
    }
    const QString copy = ScratchPath(MailDatFolder(FCtx.workDir), QFileInfo(absolute).fileName());
    QFile::remove(copy);
    QFile source(absolute);
    if (!source.open(QIODevice::ReadOnly) || !CopyStreamToFile(source, copy)) {
        FCtx.dialogs.error(QStringLiteral("mail_datにコピーできません: ") + absolute);
        return false;
    }
    // Listed before the read starts, so finish() removes the copy even when the read does not
    // complete.
    FCopies << copy;
    message.awk_MessageFile = copy;
    TOutlookReader reader(message, FCtx.params, view, FCtx.dialogs, FOutlook, FSession);
    reader.setInterfaceWait(nullptr);
    reader.ReadOutlookItem(copy);
    // This path is taken after the read, and finish() deletes that file as well.
    FCopies << message.mwk_MessageFile;
    return reader.completed();
}
