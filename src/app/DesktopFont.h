#pragma once
#include <QString>

// The desktop's own font for Japanese text: fontconfig's choice for
// "sans-serif:lang=ja" (Noto Sans CJK JP on Debian). Empty when fontconfig
// has none.
QString DesktopJapaneseFontFamily();

// On a desktop that names no icon theme, the Adwaita theme, so attachments
// show their file types' own icons; where the platform's font cannot write
// Japanese, the desktop's Japanese font for the whole interface.
void ApplyDesktopLook();
