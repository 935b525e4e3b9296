#pragma once
// Opens a file with the desktop's program for it (xdg-open), or with the
// editor command of the settings when one is set, and waits while keeping
// the window live until that process ends or the program is closing.
#include <QString>
#include <functional>

class Dialogs;

inline const QString kCannotStartProgram = QStringLiteral("プログラムが起動できませんでした");

// editorCommand: a program and its arguments separated by blanks (no shell);
// empty for xdg-open. closing is asked between waits. False when nothing
// could be started (the message has been shown).
bool OpenWithDefaultProgram(const QString& path, const QString& editorCommand, Dialogs& dialogs,
                            const std::function<bool()>& closing);
