#pragma once
// The history of an editable drop-down box in the search and database
// settings dialogs: entered text moves to the top without duplicates, at
// most 20 entries; Enter on an empty box removes the entry last picked.
// Kept apart from the widgets so the rule runs in tests without them.
#include <QString>
#include <QStringList>

class THistoryList {
public:
    static constexpr int kMaxEntries = 20;

    QStringList entries;
    // The entry last picked from the drop-down list; 0 until one is picked.
    int lastPicked = 0;

    // Enter or double-click in the box. removeBlanks: a text containing a
    // blank is trimmed and loses every blank first (the search patterns).
    // Returns the text the box shows afterwards: entry 0 after an insert,
    // empty after a removal.
    QString enter(const QString& text, bool removeBlanks);
    // Leaving the box: a text that is not empty goes to the top as it is.
    // Returns what the box shows.
    QString leave(const QString& text);
    void picked(int index) { lastPicked = index; }
    // A switch from older to newer: newer on top, and older (the file left
    // behind) kept right below it when it was not in the history already.
    void switched(const QString& newer, const QString& older);

private:
    void insert(const QString& text);
};

// Reads a history or keyword file of the working folder: UTF-8 with or
// without a byte-order mark, or, when the bytes are not valid UTF-8, text in
// the system code page of the settings (files of older versions). Only the
// first maxLines lines are kept (all when negative); a huge file is read
// only as far as its first megabyte. Missing or unreadable: empty.
QStringList LoadHistoryFile(const QString& path, int ansiCodePage, int maxLines = THistoryList::kMaxEntries);
// Writes it as a list file (UTF-8 with byte-order mark, CR LF); false on failure.
bool SaveHistoryFile(const QString& path, const QStringList& lines);
