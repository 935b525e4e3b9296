#pragma once
// A second entry for a command under another caption (a pop-up's own
// text and shortcut), enabled as the command is and triggering it.
class QAction;
class QObject;
class QString;

QAction* Alias(QAction* target, const QString& caption, QObject* parent);
