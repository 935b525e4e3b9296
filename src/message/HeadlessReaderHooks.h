#pragma once
// The reader's hooks for a run without a window (quillbox-cli): a TNEF
// attachment is unpacked into mail_dat/2nd/ and listed as attachment list II,
// as the viewer does, without icons.
#include "message/ReaderHooks.h"

#include <QString>

class Dialogs;

class THeadlessReaderHooks : public IReaderHooks {
public:
    THeadlessReaderHooks(const QString& workingFolder, int codePage, Dialogs& dialogs)
        : FWorkingFolder(workingFolder), FCodePage(codePage), FDialogs(dialogs) {}

    bool DecryptTnefA1(TCurrentMessage& message, IMessageView& view) override;

private:
    QString FWorkingFolder;
    int FCodePage;
    Dialogs& FDialogs;
};
