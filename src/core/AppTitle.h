#pragma once
#include <QString>

// The program's name as its windows and boxes show it; the main window adds
// the database after it ("Quillbox管理 -- QuillboxDB.fdb").
inline const QString kAppTitle = QStringLiteral("Quillbox管理");
