#pragma once
// Unpacking the TNEF attachments (winmail.dat) of the current message into
// the scratch folder mail_dat/2nd/, for attachment list II.
#include "message/CurrentMessage.h"
#include "tnef/TnefAttachmentParser.h"

#include <QString>
#include <QStringList>

class Dialogs;

// A scratch-folder path for a name that came from a message: CleanFileName,
// backslashes become "_" too, and the name cannot climb out of the folder.
QString ScratchPath(const QString& folder, const QString& name);

struct TTnefExtraction {
    QStringList files;  // names in mail_dat/2nd/, each once, in extraction order
    QString error;      // the decoder's text when a stream failed; empty on success
};

// Removes the previous extraction, saves each TNEF entry of list I into
// mail_dat and decodes it into mail_dat/2nd/. Entries that neither declare
// the TNEF type nor start with its signature (an ordinary attachment listed
// before the winmail.dat) are passed over. Stops at the first stream that
// fails; the files written until then are listed all the same, beside the
// error. maxFiles caps the files of one stream (the setting TnefMaxFiles).
TTnefExtraction ExtractTnefAttachments(TCurrentMessage& message, const QString& workingFolder, int codePage,
                                       Dialogs& dialogs, int maxFiles = kTnefDefaultMaxFiles);

// The folder the files of the last extraction are in.
QString TnefFolder(const QString& workingFolder);
