#pragma once
// Writing a file the user keeps: the new content goes to a temporary file
// beside the target and takes the target's name only when it is complete,
// so a failed or cut-short write leaves an older file of that name as it was.
#include <QByteArray>
#include <QString>

// Copies source to target this way. False with the reason in error.
bool CopyFileReplacing(const QString& source, const QString& target, QString* error);
// Writes bytes to target this way. False with the reason in error.
bool WriteFileReplacing(const QString& target, const QByteArray& bytes, QString* error);
