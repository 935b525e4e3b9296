#pragma once
// The reader's hooks for a run without a window (quillbox-cli): a TNEF
// attachment is unpacked into mail_dat/2nd/ and listed as attachment list II,
// as the viewer does, without icons.
#include "message/ReaderHooks.h"

#include <QString>

class Dialogs;

class THeadlessReaderHooks : public IReaderHooks {
public:
    // armour, when given, takes the armoured bodies (the gpg hooks).
    THeadlessReaderHooks(const QString& workingFolder, int codePage, Dialogs& dialogs, IReaderHooks* armour = nullptr)
        : FWorkingFolder(workingFolder), FCodePage(codePage), FDialogs(dialogs), FArmour(armour) {}

    // The settings' cap on the files of one TNEF stream; 0 keeps the decoder's.
    void setTnefMaxFiles(int maxFiles) { FTnefMaxFiles = maxFiles; }

    bool DecryptTnefA1(TCurrentMessage& message, IMessageView& view) override;
    bool DecryptArmouredBody(const QStringList& lines, bool withParts, TCurrentMessage& message,
                             IMessageView& view) override
    {
        return FArmour ? FArmour->DecryptArmouredBody(lines, withParts, message, view) : true;
    }

private:
    QString FWorkingFolder;
    int FCodePage;
    int FTnefMaxFiles = 0;
    Dialogs& FDialogs;
    IReaderHooks* FArmour;
};
