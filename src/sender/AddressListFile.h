#pragma once
// Address-list files: UTF-8 (byte-order mark optional when read, always
// written), one address line per line, CR LF. Check marks are not kept here.
#include <QString>
#include <QStringList>

enum class TListFileResult { Ok, Unreadable, NotUtf8 };

inline const QString kNotUtf8Message = QStringLiteral("utf-8文字コードセットで保存してください");

// Lines as stored; *lines is left untouched unless the result is Ok.
TListFileResult LoadAddressListFile(const QString& path, QStringList* lines);
bool SaveAddressListFile(const QString& path, const QStringList& lines);
