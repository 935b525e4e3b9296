#pragma once
// Choosing the files of a backup: the checks of single and whole-folder
// selection with the 1000-entry limit, and the file mask of the browser.
#include <QString>
#include <QStringList>

// What the attribute test of a selection finds, in the order it tests.
enum class TFileKind {
    NotAFile,    // nothing there, or a folder
    Unreadable,  // its attributes (or its bytes) cannot be read
    System,      // not a regular file: a device, socket or FIFO
    Hidden,      // the name starts with "."
    Selectable,
};
TFileKind ClassifyFile(const QString& path);

inline constexpr int kMaxSingleSelection = 1000;

// Texts of the selection commands.
inline const QString kSelectedText = QStringLiteral("選択されました");
inline const QString kAlreadySelectedText = QStringLiteral("すでに選択されています");
inline const QString kNoSelectableText = QStringLiteral("選択対象ファイルはありません");
QString LimitReachedText();  // "選択ファイル数が1000になりました" + line break + "これ以上選択できません"
// The status text for a refused kind ("アトリビュートエラー", "システムファイル", "非表示ファイル").
QString RefusalText(TFileKind kind);

struct TSingleSelection {
    bool added = false;
    QString status;   // for status panel 3 (empty when nothing is said there)
    QString message;  // for a message box (the limit)
};

// FileSetS for the file at path (blanks trimmed): the attribute test, the
// limit and the duplicate test (exact), then the name is appended to before.
TSingleSelection SelectSingleFile(QStringList& before, const QString& path);

// FileSetA: before becomes the names of every selectable file among paths,
// in their order (no limit, no duplicate test). Returns how many.
int SelectAllFiles(QStringList& before, const QStringList& paths);

// The file mask: name matches when some line (blanks trimmed) ends in "*.*",
// or starts with "*." and has the name's last four characters within its own
// last four, letter case aside. An empty mask matches nothing.
bool MaskMatches(const QString& name, const QStringList& maskLines);
// True for a mask text that is not empty but holds only ";" and blanks:
// the box is then emptied with "マスク設定を入力してください".
bool MaskNeedsInput(const QString& text);
inline const QString kMaskInputText = QStringLiteral("マスク設定を入力してください");
