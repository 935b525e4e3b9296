/*
 * Picks the fonts and icons the interface falls back on when the desktop's own settings do not
 * serve. ApplyDesktopLook settles the icon theme first, then replaces the application font only if
 * Qt does not list it for Japanese.
 */
#include "app/DesktopFont.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <fontconfig/fontconfig.h>

QString DesktopJapaneseFontFamily()
{
    // Runs once per process; later calls return the kept name, even an empty one.
    static const QString family = [] {
        QString out;
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ja"));
        if (!pattern) return out;
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            FcChar8* name = nullptr;
            // name points into match, so it is copied before match is destroyed.
            if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
                out = QString::fromUtf8(reinterpret_cast<const char*>(name));
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        return out;
    }();
    return family;
}

void ApplyDesktopLook()
{
    const QString theme = QIcon::themeName();
    // hicolor is the bare base theme, so it counts as none.
    if ((theme.isEmpty() || theme == QLatin1String("hicolor")) && QFileInfo(QStringLiteral("/usr/share/icons/Adwaita")).isDir())
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));

    const QString japanese = DesktopJapaneseFontFamily();
    QFont font = QApplication::font();
    if (!japanese.isEmpty() && !QFontDatabase::writingSystems(font.family()).contains(QFontDatabase::Japanese)) {
        // Only the family changes; the font's size stays.
        font.setFamily(japanese);
        QApplication::setFont(font);
    }
}
