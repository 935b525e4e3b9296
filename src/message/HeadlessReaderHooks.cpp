/*
 * Unpacks the message's TNEF attachment without a window and lists the results as AttachmentsII;
 * files that come with an error are listed too, before false ends the reader's walk over the
 * parts.
 */
#include "message/HeadlessReaderHooks.h"

#include "core/Dialogs.h"
#include "message/TnefViewer.h"

bool THeadlessReaderHooks::DecryptTnefA1(TCurrentMessage& message, IMessageView&)
{
    message.AttachmentsII.clear();
    if (message.AttachmentsI.isEmpty()) return true;
    const TTnefExtraction result = ExtractTnefAttachments(message, FWorkingFolder, FCodePage, FDialogs, FTnefMaxFiles);
    for (int i = 0; i < result.files.size(); ++i) message.AttachmentsII.append({result.files[i], i, nullptr});
    if (!result.error.isEmpty()) {
        FDialogs.error(result.error);
        return false;
    }
    return true;
}
