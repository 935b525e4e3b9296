#include "app/WindowLook.h"

#include "app/AreaHost.h"
#include "app/FontBar.h"
#include "app/Themes.h"
#include "core/Dialogs.h"
#include "core/SettingsFields.h"

#include <QAction>
#include <QComboBox>
#include <QFontComboBox>
#include <QMainWindow>
#include <QToolBar>

namespace {
// The toolbar entry that carries a widget: hiding the widget itself does
// nothing inside a tool bar.
QAction* BarEntryOf(QToolBar* bar, QWidget* widget)
{
    for (QAction* a : bar->actions())
        if (bar->widgetForAction(a) == widget) return a;
    return nullptr;
}
} // namespace

TWindowLook::TWindowLook(QMainWindow& window, IAreaHost& host, QSize iconSize)
    : QObject(&window), FWindow(window), FHost(host)
{
    FButtonBar = window.addToolBar(QStringLiteral("ボタンバー"));
    FButtonBar->setObjectName("ButtonBar");
    FButtonBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    FButtonBar->setIconSize(iconSize);  // before the buttons go in
    FButtonBar->addAction(host.command("MessageOpen"));
    FButtonBar->addSeparator();
    FButtonBar->addAction(host.command("DBUpdate"));
    FButtonBar->addAction(host.command("DBConnect"));
    FButtonBar->addSeparator();
    FButtonBar->addAction(host.command("DBSelect"));
    FButtonBar->addAction(host.command("Zoom_DecMgn"));
    FButtonBar->addAction(host.command("Zoom_IncMgn"));

    FFontBar = window.addToolBar(QStringLiteral("フォントバー"));
    FFontBar->setObjectName("FontBar");
    FFontNameBox = new QFontComboBox(FFontBar);
    FFontNameBox->setObjectName("FontName");
    FFontSizeBox = new QComboBox(FFontBar);
    FFontSizeBox->setObjectName("FontSize");
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        FFontSizeBox->addItem(QString::number(size));
    FFontColorBox = new QComboBox(FFontBar);
    FFontColorBox->setObjectName("FontColor");
    FillColourBox(FFontColorBox);
    FFontBar->addWidget(FFontNameBox);
    FFontBar->addWidget(FFontSizeBox);
    FFontBar->addWidget(FFontColorBox);

    // A bar dragged out to float can be put back with its show command.
    for (auto [bar, name] : {std::pair{FButtonBar, "ButtonBarShow"}, std::pair{FFontBar, "FontBarShow"}}) {
        const QString show = QString::fromLatin1(name);
        connect(bar, &QToolBar::topLevelChanged, this, [this, show](bool floating) { FHost.setCommandEnabled(show, floating); });
    }
}

TWindowLook::~TWindowLook() = default;

void TWindowLook::wireFontBar(QPlainTextEdit* viewerText, QTextEdit* bodyText, std::function<bool()> massMailMode)
{
    FFontBarLogic = new TFontBar({FFontNameBox, FFontSizeBox, FFontColorBox, viewerText, bodyText}, std::move(massMailMode),
                                 FUpdating, this);
}

void TWindowLook::applyTheme(int number)
{
    FStyleNum = number;
    if (!IsKnownTheme(number)) return;
    if (!ApplyApplicationTheme(number))
        FHost.dialogs().error(QStringLiteral("スタイルを設定できません: ") + ThemeCaption(number));
    for (int n = 0; n < kThemeCount; ++n) FHost.command(ThemeCommandName(n))->setChecked(n == number);
    FFontColorBox->setEnabled(ColourBoxShown(number));
    if (QAction* entry = BarEntryOf(FFontBar, FFontColorBox)) entry->setVisible(ColourBoxShown(number));
}

bool TWindowLook::chooseTheme(int number)
{
    QAction* chosen = FHost.command(ThemeCommandName(number));
    if (number == FStyleNum) {
        chosen->setChecked(true);
        return false;
    }
    if (FHost.dialogs().question(kThemeRestartQuestion, Dialogs::Answer::Yes) != Dialogs::Answer::Yes) {
        chosen->setChecked(false);
        return false;
    }
    FStyleNum = number;
    if (number == 0) FFontColorBox->setCurrentIndex(0);
    if (number == 4) {
        FFontColorBox->setCurrentIndex(ColourBoxBlackIndex(FFontColorBox));
        FFontBarLogic->setCurrentColour(Qt::black);
    }
    return true;
}

void TWindowLook::applyViewerColour(quint32 storedColour)
{
    // Colour 0 is the first entry: the look's own text colour. A chosen
    // colour counts only where the colour box can be used, so a dark look
    // never gets dark text from a light one's choice.
    const int colourIndex = ColourBoxIndexOf(FFontColorBox, storedColour);
    FUpdating = true;
    FFontColorBox->setCurrentIndex(colourIndex);
    FUpdating = false;
    if (colourIndex > 0 && ColourBoxShown(FStyleNum)) FFontBarLogic->setCurrentColour(ColourFromBgr(storedColour));
    FFontBarLogic->showViewerSelection();
}

void TWindowLook::collectSettings(TSettingsFields& settings) const
{
    settings.FontColorBoxIndex = FFontColorBox->currentIndex();
    settings.FontColor = FFontColorBox->currentData().toUInt();
    settings.StyleNum = FStyleNum;
}

void TWindowLook::showFontBar()
{
    FWindow.addToolBar(Qt::TopToolBarArea, FFontBar);
    FFontBar->show();
    FHost.setCommandEnabled("FontBarShow", false);
}

void TWindowLook::showButtonBar()
{
    FWindow.addToolBar(Qt::TopToolBarArea, FButtonBar);
    FButtonBar->show();
    FHost.setCommandEnabled("ButtonBarShow", false);
}

void TWindowLook::setButtonIconSize(QSize size)
{
    // The bar was filled at this size already; a change after filling would
    // leave its overflow button hiding the last buttons.
    if (FButtonBar->iconSize() != size) FButtonBar->setIconSize(size);
}
