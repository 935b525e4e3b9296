#include "app/Themes.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {
const char* const kCaptions[kThemeCount] = {"システム設定を使用する", "ライト", "ダーク", "オーロラ", "クラシック"};

// What the desktop gave us before any theme was applied, so that theme 0
// can be set again after another look (a theme given on the command line
// comes after the splash has set the stored one).
struct TDesktopLook {
    QString styleName;
    QPalette palette;
};
const TDesktopLook& DesktopLook()
{
    static const TDesktopLook look{QApplication::style()->name(), QApplication::palette()};
    return look;
}

struct TColours {
    QColor window, windowText, base, alternateBase, text, button, buttonText, highlight, highlightedText, link,
        linkVisited, toolTipBase, toolTipText, placeholder, disabledText;
};

QPalette MakePalette(const TColours& c)
{
    QPalette p(c.button, c.window);
    p.setColor(QPalette::Window, c.window);
    p.setColor(QPalette::WindowText, c.windowText);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::AlternateBase, c.alternateBase);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::Button, c.button);
    p.setColor(QPalette::ButtonText, c.buttonText);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, c.highlight);
    p.setColor(QPalette::HighlightedText, c.highlightedText);
    p.setColor(QPalette::Link, c.link);
    p.setColor(QPalette::LinkVisited, c.linkVisited);
    p.setColor(QPalette::ToolTipBase, c.toolTipBase);
    p.setColor(QPalette::ToolTipText, c.toolTipText);
    p.setColor(QPalette::PlaceholderText, c.placeholder);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.disabledText);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, c.disabledText);
    return p;
}

QPalette ThemePalette(int number)
{
    switch (number) {
    case 1:  // light
        return MakePalette({"#f5f5f5", "#1a1a1a", "#ffffff", "#f0f0f0", "#1a1a1a", "#ececec", "#1a1a1a", "#3574d4",
                            "#ffffff", "#0b57c2", "#6a3dbd", "#ffffe1", "#1a1a1a", "#808080", "#9a9a9a"});
    case 2:  // dark: every text light on dark, the disabled ones still legible
        return MakePalette({"#2b2b2b", "#e8e8e8", "#1e1e1e", "#262626", "#e8e8e8", "#3a3a3a", "#e8e8e8", "#3d7fd9",
                            "#ffffff", "#7fb8ff", "#c4a3ff", "#40403a", "#f2f2f2", "#9a9a9a", "#8a8a8a"});
    case 3:  // light with a cool blue-green accent
        return MakePalette({"#eef3f7", "#102030", "#fbfdff", "#e4edf4", "#102030", "#dde8f0", "#102030", "#1f8a9e",
                            "#ffffff", "#0a6f8a", "#5b4fb0", "#e6f6fa", "#102030", "#7a8a96", "#8c9aa5"});
    case 4:  // plain grey
        return MakePalette({"#c0c0c0", "#000000", "#ffffff", "#e0e0e0", "#000000", "#c0c0c0", "#000000", "#000080",
                            "#ffffff", "#0000ff", "#800080", "#ffffe1", "#000000", "#808080", "#808080"});
    default:
        return {};
    }
}
} // namespace

QString ThemeCommandName(int number) { return QStringLiteral("Theme%1").arg(number); }

QString ThemeCaption(int number)
{
    return IsKnownTheme(number) ? QString::fromUtf8(kCaptions[number]) : QString();
}

bool ApplyApplicationTheme(int number)
{
    if (!IsKnownTheme(number)) return false;
    const TDesktopLook& desktop = DesktopLook();
    QStyle* style = QStyleFactory::create(number == 0 ? desktop.styleName : QStringLiteral("Fusion"));
    if (!style) return false;  // the previous look stays
    QApplication::setStyle(style);
    QApplication::setPalette(number == 0 ? desktop.palette : ThemePalette(number));
    return true;
}

QColor LinkLabelColour(int theme, TLinkLabel label, bool hovered)
{
    if (theme == 2) return hovered ? QApplication::palette().color(QPalette::Active, QPalette::Highlight) : QColor(Qt::white);
    if (hovered) return QColor(Qt::blue);
    if (theme == 0) return {};
    return label == TLinkLabel::HomePage ? QColor(Qt::black) : QColor(0x00, 0x00, 0x80);
}
