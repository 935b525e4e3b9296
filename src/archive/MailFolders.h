#pragma once
// Where the messages of a mail folder tree are: the files of a maildir
// (cur and new, and every Maildir++ subfolder's), and the mbox files of a
// Thunderbird profile.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Every message file of the maildir at dir and of its Maildir++ subfolders
// (".Name" folders holding cur/new), in a fixed order; tmp holds messages
// still being delivered and is left alone. Empty when dir is no maildir.
QStringList MaildirMessageFiles(const QString& dir);
// Whether dir has cur and new folders, or Maildir++ subfolders that do.
bool IsMaildir(const QString& dir);

// The mbox files of a Thunderbird profile: every folder under Mail/ (local
// folders) and ImapMail/ (cached IMAP folders), subfolders in ".sbd"
// folders included, that has its ".msf" index beside it.
QStringList ThunderbirdMboxFiles(const QString& profile);

// Whether the message's X-Mozilla-Status marks it expunged (0x0008):
// deleted in Thunderbird, waiting for the folder to be compacted.
bool IsMozillaExpunged(const QByteArray& message);
