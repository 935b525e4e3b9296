#pragma once
// The five looks of the program. Theme 0 is the desktop's own style and
// palette; the others are Qt's Fusion style with a palette of their own.
// A look is set once, at start-up: a new choice takes effect on a restart.
#include <QColor>
#include <QString>

constexpr int kThemeCount = 5;

// True for 0 to 4. Any other stored number applies nothing and is kept.
inline bool IsKnownTheme(int number) { return number >= 0 && number < kThemeCount; }

// The command of theme n ("Theme2") and its caption without the accelerator ("ダーク").
QString ThemeCommandName(int number);
QString ThemeCaption(int number);

// Sets the application's style and palette for theme n. False (and nothing
// changed) for a number outside 0 to 4 or a style the platform lacks.
bool ApplyApplicationTheme(int number);

// The line between menu entries under our themes: a third of the way from
// the base colour to the text, visible on light and dark menus.
QColor SeparatorColour(const class QPalette& palette);

// The font colour box is usable only under the desktop's own look.
inline bool ColourBoxShown(int theme) { return theme == 0; }

// The question asked before a restart into another theme.
inline const QString kThemeRestartQuestion = QStringLiteral("スタイル変更を有効にするために\nプログラムを再起動します");

// Link labels of the version dialog: the home page and the maker's name.
enum class TLinkLabel { HomePage, Maker };
// The colour a link label keeps under theme n, at rest or under the mouse;
// invalid under theme 0 at rest (the label keeps its own design colour).
QColor LinkLabelColour(int theme, TLinkLabel label, bool hovered);
