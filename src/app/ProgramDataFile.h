#pragma once
#include <QString>

// A file the program carries (the splash picture, the user guide): beside
// the program (the build tree, a portable copy), else under the install
// prefix's share/quillbox. When neither exists, the path beside the
// program, so a message can name where it was looked for.
QString ProgramDataFile(const QString& name);

// The user guide, opened by the help commands.
inline QString HelpFileLocation() { return ProgramDataFile(QStringLiteral("Quillboxhlp.html")); }
