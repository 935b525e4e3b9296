#include "app/Themes.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <iterator>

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

// The roles a theme colours, in the order of its colour rows below.
const QPalette::ColorRole kRoles[] = {QPalette::Window,        QPalette::WindowText,  QPalette::Base,
                                      QPalette::AlternateBase, QPalette::Text,        QPalette::Button,
                                      QPalette::ButtonText,    QPalette::Highlight,   QPalette::HighlightedText,
                                      QPalette::Link,          QPalette::LinkVisited, QPalette::ToolTipBase,
                                      QPalette::ToolTipText,   QPalette::PlaceholderText};
constexpr int kRoleCount = int(std::size(kRoles));

struct TThemeColours {
    const char* roles[kRoleCount];
    const char* disabledText;
};

const TThemeColours kThemeColours[kThemeCount - 1] = {
    // 1 light
    {{"#f5f5f5", "#1a1a1a", "#ffffff", "#f0f0f0", "#1a1a1a", "#ececec", "#1a1a1a", "#3574d4", "#ffffff", "#0b57c2",
      "#6a3dbd", "#ffffe1", "#1a1a1a", "#808080"},
     "#9a9a9a"},
    // 2 dark: every text light on dark, the disabled ones still legible
    {{"#2b2b2b", "#e8e8e8", "#1e1e1e", "#262626", "#e8e8e8", "#3a3a3a", "#e8e8e8", "#3d7fd9", "#ffffff", "#7fb8ff",
      "#c4a3ff", "#40403a", "#f2f2f2", "#9a9a9a"},
     "#8a8a8a"},
    // 3 aurora: cool blue-green bars and buttons, a teal accent, violet for
    // visited links (a near-white window looked like theme 1)
    {{"#d6eaf0", "#0c2230", "#f7fcfd", "#e3f2f6", "#0c2230", "#c3e0ea", "#0c2230", "#0e8a94", "#ffffff", "#0a6f8a",
      "#5b4fb0", "#d9f3f3", "#0c2230", "#6a8593"},
     "#7f96a3"},
    // 4 plain grey
    {{"#c0c0c0", "#000000", "#ffffff", "#e0e0e0", "#000000", "#c0c0c0", "#000000", "#000080", "#ffffff", "#0000ff",
      "#800080", "#ffffe1", "#000000", "#808080"},
     "#808080"},
};

// Fusion draws a menu's separator in a faint black that a dark menu
// swallows whole; every theme of ours draws it between its text and its
// base colour instead, so it shows on light and dark menus alike.
class TThemeStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item || item->menuItemType != QStyleOptionMenuItem::Separator || !item->text.isEmpty()) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        painter->save();
        painter->setPen(SeparatorColour(item->palette));
        const int margin = pixelMetric(PM_MenuHMargin, option, widget) + 4;
        const int y = item->rect.center().y();
        painter->drawLine(item->rect.left() + margin, y, item->rect.right() - margin, y);
        painter->restore();
    }
};

QPalette ThemePalette(int number)
{
    const TThemeColours& theme = kThemeColours[number - 1];
    QPalette p(QColor(theme.roles[5]), QColor(theme.roles[0]));  // button and window: the shades between
    for (int i = 0; i < kRoleCount; ++i) p.setColor(kRoles[i], QColor(theme.roles[i]));
    p.setColor(QPalette::BrightText, Qt::red);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, QColor(theme.disabledText));
    return p;
}
} // namespace

QColor SeparatorColour(const QPalette& palette)
{
    const QColor text = palette.color(QPalette::Text), base = palette.color(QPalette::Base);
    auto mix = [](int a, int b) { return (a * 65 + b * 35) / 100; };
    return QColor(mix(base.red(), text.red()), mix(base.green(), text.green()), mix(base.blue(), text.blue()));
}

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
    if (number != 0) style = new TThemeStyle(style);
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
