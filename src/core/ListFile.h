#pragma once
// The working folder's list files: UTF-8 with a byte-order mark, CR LF line
// ends. Loading or saving never throws: a failure is only reported by the
// result, and callers leave their control empty or skip the file.
#include <QString>
#include <QStringList>

bool LoadListFile(const QString& path, QStringList* lines);
bool SaveListFile(const QString& path, const QStringList& lines);
// Reads a whole file as bytes; used for "$MailBody.rtf", which is kept as is.
bool LoadWholeFile(const QString& path, QByteArray* bytes);
bool SaveWholeFile(const QString& path, const QByteArray& bytes);
