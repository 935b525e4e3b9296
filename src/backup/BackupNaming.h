#pragma once
// The name a backup copy gets: an optional tag in front of the file's own
// name, an optional date behind it, joined by the chosen delimiter.
#include <QDate>
#include <QString>
#include <optional>

struct TBackupNaming {
    QString tag;         // the tag box's text; blanks around it do not count
    QString delimiter;   // Dlmt_Str: "_", "-", " " or empty
    bool header = false; // the tag goes in front ("ヘッダーに識別表示をつける")
    bool footer = false; // the date goes behind ("フッターに日付をつける")
    QDate date;          // the date picker's day
};

// The delimiter of choice 0 to 3 (アンダーバー, ハイフン, スペース, 無し);
// anything else counts as the first.
QString DelimiterText(int choice);

// The new name of entry, or nothing when the entry already begins with the
// tag (that file is a copy already and is skipped). An empty tag skips
// nothing: every name "begins" with it, and a run would copy no file at all.
std::optional<QString> BackupFileName(const QString& entry, const TBackupNaming& naming);
