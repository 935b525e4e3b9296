#pragma once
// Reads one message file as the viewer does, for read and import: an
// ".msg" item through the Outlook item reader (from its copy in mail_dat,
// as the window reads it), anything else through the e-mail reader.
#include "cli/CliContext.h"
#include "message/CurrentMessage.h"
#include "message/MessageView.h"
#include "message/ReaderHooks.h"
#include "message/outlook/MsgOutlook.h"
#include "message/outlook/OutlookReader.h"

class TCliMessageReader {
public:
    // hooks: what the e-mail reader hands on (TNEF, gpg); none by default.
    explicit TCliMessageReader(TCliContext& ctx, IReaderHooks* hooks = nullptr);
    ~TCliMessageReader();

    // Fills message and view; true when the read reached its end. For an
    // item, message.awk_MessageFile is its copy in mail_dat, which stays
    // until the next read so that it can be registered.
    bool read(const QString& path, TCurrentMessage& message, TRecordingMessageView& view);
    // Drops the item and removes the copies in mail_dat.
    void finish();

private:
    TCliContext& FCtx;
    IReaderHooks* FHooks;
    TMsgOutlook FOutlook;
    TOutlookSession FSession;
    QStringList FCopies;
};
