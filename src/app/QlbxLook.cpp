// The window's looks, font bar, version dialog and help commands.
#include "app/QlbxMain.h"

#include "app/MessageViewer.h"

#include "app/AboutBox.h"
#include "app/BrowserOpen.h"
#include "app/DesktopFont.h"
#include "app/FontBar.h"
#include "app/Themes.h"
#include "core/SettingsSwitch.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QUrl>

namespace {
// The toolbar entry that carries a widget: hiding the widget itself does
// nothing inside a tool bar.
QAction* BarEntryOf(QToolBar* bar, QWidget* widget)
{
    for (QAction* a : bar->actions())
        if (bar->widgetForAction(a) == widget) return a;
    return nullptr;
}

bool IsInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty()) return false;
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + QLatin1Char('/');
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(f);
}
} // namespace

void TFrmQlbx::ApplyTheme(int number)
{
    StyleNum = number;
    FSettings.StyleNum = number;
    // An unknown number is kept (and written back) but applies nothing.
    if (!IsKnownTheme(number)) return;
    if (!ApplyApplicationTheme(number))
        FDialogs->error(QStringLiteral("スタイルを設定できません: ") + ThemeCaption(number));
    for (int n = 0; n < kThemeCount; ++n) command(ThemeCommandName(n))->setChecked(n == number);
    FontColorBox->setEnabled(ColourBoxShown(number));
    if (QAction* entry = BarEntryOf(FontBar, FontColorBox)) entry->setVisible(ColourBoxShown(number));
    // The upper panel takes its frame, background and text from the look.
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setAutoFillBackground(true);
    Panel1->setBackgroundRole(QPalette::Base);
}

void TFrmQlbx::ChooseTheme(int number)
{
    QAction* chosen = command(ThemeCommandName(number));
    if (number == StyleNum) {
        chosen->setChecked(true);
        return;
    }
    if (FDialogs->question(kThemeRestartQuestion, Dialogs::Answer::Yes) != Dialogs::Answer::Yes) {
        chosen->setChecked(false);
        return;
    }
    StyleNum = number;
    if (number == 0) FontColorBox->setCurrentIndex(0);
    if (number == 4) {
        FontColorBox->setCurrentIndex(ColourBoxBlackIndex(FontColorBox));
        FontBarLogic->setCurrentColour(Qt::black);
    }
    Restart();
}

void TFrmQlbx::BuildFontBar()
{
    FontNameBox = new QFontComboBox(FontBar);
    FontNameBox->setObjectName("FontName");
    FontSizeBox = new QComboBox(FontBar);
    FontSizeBox->setObjectName("FontSize");
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        FontSizeBox->addItem(QString::number(size));
    FontColorBox = new QComboBox(FontBar);
    FontColorBox->setObjectName("FontColor");
    FillColourBox(FontColorBox);
    FontBar->addWidget(FontNameBox);
    FontBar->addWidget(FontSizeBox);
    FontBar->addWidget(FontColorBox);
    FontBarLogic = new TFontBar({FontNameBox, FontSizeBox, FontColorBox, FViewer->textViewForFontBar(), MailBodyEditor},
                                [this] { return massMailModeOn(); }, FUpdating, this);
    // A browser that cannot be started is said with the address, so the
    // user can open it himself (help did nothing and said nothing).
    OpenUrl = [this](const QUrl& url) {
        OpenInBrowser(url, [window = QPointer<TFrmQlbx>(this), url] {
            if (!window) return;
            const QString where = url.isLocalFile() ? url.toLocalFile() : url.toString();
            window->dialogs().error(QStringLiteral("ブラウザーを起動できません（ブラウザーがインストールされていないようです）。\n"
                                           "次の場所をブラウザーで開いてください:\n") + where);
        });
        return true;
    };
}

void TFrmQlbx::ApplyViewerFontSettings()
{
    const QFont font(FSettings.FontName.isEmpty() ? DesktopJapaneseFontFamily() : FSettings.FontName, FSettings.FontSize);
    FViewer->setTextFont(font);
    // Colour 0 is the first entry: the look's own text colour. A chosen
    // colour counts only where the colour box can be used, so a dark look
    // never gets dark text from a light one's choice.
    const int colourIndex = ColourBoxIndexOf(FontColorBox, FSettings.FontColor);
    FUpdating = true;
    FontColorBox->setCurrentIndex(colourIndex);
    FUpdating = false;
    if (colourIndex > 0 && ColourBoxShown(StyleNum)) FontBarLogic->setCurrentColour(ColourFromBgr(FSettings.FontColor));
    FontBarLogic->showViewerSelection();
}

void TFrmQlbx::AboutExecute()
{
    TAboutBox::Inputs in;
    in.version = QStringLiteral(QUILLBOX_VERSION);
    in.theme = StyleNum;
    in.links = TMakerLinks::fromSettingsFile(IniFilePath);
    in.switchCaption = [this] { return SettingsSwitchCaption(FFolders); };
    in.runSwitch = [this] { RunSettingsSwitch(); };
    in.open = [this](const QUrl& url) { OpenUrl(url); };
    in.error = [this](const QString& text) { FDialogs->error(text); };
    in.executablePath = QApplication::applicationFilePath();
    auto* box = new TAboutBox(in, this);
    box->exec();
}

void TFrmQlbx::RunSettingsSwitch()
{
    // Going to shared settings removes the personal folder. A store that
    // lives there (the first start puts it there) would go with it, so the
    // switch is refused until the store is moved.
    const bool toShared = QFileInfo(FFolders.personal).isDir();
    if (toShared && emb_Flg && IsInside(FSettings.Ldb_Path1, FFolders.personal)) {
        FDialogs->error(QStringLiteral("データベースファイルが個別設定のフォルダーにあるため、共通設定にできません\n") +
                        FSettings.Ldb_Path1);
        return;
    }
    const TSwitchResult r = SwitchSettings(FFolders, MyAppDataPath, *FDialogs);
    if (r.cancelled) return;
    common_ConfigFlg = r.commonConfigFlg;
    MyAppDataPath = r.workingFolder;
    IniFilePath = SettingsFilePath(MyAppDataPath);
    if (r.restart) Restart();
}

void TFrmQlbx::HcontentsExecute()
{
    if (!QFileInfo::exists(CompiledHelpFile)) {
        setStatusText(QStringLiteral("ヘルプファイルが見つかりません: ") + CompiledHelpFile);
        return;
    }
    OpenUrl(QUrl::fromLocalFile(CompiledHelpFile));
}

void TFrmQlbx::HkeywordExecute()
{
    if (!QFileInfo::exists(CompiledHelpFile)) {
        setStatusText(QStringLiteral("ヘルプファイルが見つかりません: ") + CompiledHelpFile);
        return;
    }
    QUrl url = QUrl::fromLocalFile(CompiledHelpFile);
    url.setFragment(QStringLiteral("index"));
    OpenUrl(url);
}
