#pragma once
// What the attachment lists do in substance: finding the part behind an
// entry, saving it, the enabling rules of the commands, and opening a file
// with the program the desktop associates with it.
#include "message/CurrentMessage.h"

#include <QString>
#include <functional>

// The part of the parsed message behind a caption of list I: the selected
// entry's own part when it bears that caption, else the first entry with
// that caption, else the first attachment part whose content description
// plus ".dat" (slashes made "_") equals it. Null when none.
GMimeObject* FindAttachmentPart(const TCurrentMessage& message, const QString& caption);
// The list's source follows the message shown: an Outlook item's
// attachments live in the item, an e-mail's in its parsed parts.
bool ShowingOutlookItem(const TCurrentMessage& message);

// Where attachments are copied to be opened with their programs: a folder
// of its own under mail_dat, so that an attachment never takes the place of
// the message's working copy, whatever its name.
QString OpenedCopiesFolder(const QString& workingFolder);
// Removes the copy last opened (if any) and forgets it.
void RemoveOpenedCopy(TCurrentMessage& message);

// Writes the decoded content of a part (an encapsulated message as it
// stands) to path. False with the system's error text when it cannot.
bool SavePartToFile(GMimeObject* part, const QString& path, QString* error);

// Commands that follow the selection in an attachment list.
struct TAttachmentCommandState {
    bool savetoDisk = false;
    bool openWith = false;
    bool decryptGpg = false;       // DecryptGpg and SaveToDiskDGpg (list I)
    bool saveToDiskDGpg = false;   // list II only
};
TAttachmentCommandState SelectionStateI(const QString& caption);
TAttachmentCommandState SelectionStateII(const QString& caption);
// Double-click in list I hands OpenPGP files to decryption, the rest to their program.
bool DoubleClickDecrypts(const QString& caption);
// Files that are never handed to another program.
bool NeverOpenedI(const QString& caption);
bool NeverOpenedII(const QString& caption);
// Files whose type can run code on this machine; the user is asked first.
bool CanRunCode(const QString& path);

// Opens a file with its associated program through xdg-open and waits,
// letting the interface run, until the opener ends or stop() says so.
// False when it could not be started.
bool OpenWithAssociatedProgram(const QString& path, const std::function<bool()>& stop);
