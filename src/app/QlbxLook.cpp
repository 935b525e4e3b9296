// The window's looks, font bar, version dialog and help commands.
#include "app/QlbxMain.h"

#include "app/MessageViewer.h"

#include "app/AboutBox.h"
#include "app/BrowserOpen.h"
#include "app/DesktopFont.h"
#include "app/MessageViewer.h"
#include "app/WindowLook.h"
#include "app/SenderPage.h"
#include "app/Themes.h"
#include "core/SettingsSwitch.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStackedWidget>
#include <QUrl>

namespace {
bool IsInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty()) return false;
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + QLatin1Char('/');
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(f);
}
} // namespace

void TFrmQlbx::ApplyTheme(int number)
{
    FSettings.StyleNum = number;
    FLook->applyTheme(number);
    if (!IsKnownTheme(number)) return;
    // The upper panel takes its frame, background and text from the look.
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setAutoFillBackground(true);
    Panel1->setBackgroundRole(QPalette::Base);
}

void TFrmQlbx::ChooseTheme(int number)
{
    if (FLook->chooseTheme(number)) Restart();
}

void TFrmQlbx::BuildLook()
{
    FLook = new TWindowLook(*this, *this, ToolBarIconSize());
    FLook->wireFontBar(FViewer->textViewForFontBar(), FSenderPage->bodyEditorForFontBar(), [this] { return massMailModeOn(); });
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
    FViewer->setTextFont(QFont(FSettings.FontName.isEmpty() ? DesktopJapaneseFontFamily() : FSettings.FontName, FSettings.FontSize));
    FLook->applyViewerColour(FSettings.FontColor);
}

void TFrmQlbx::AboutExecute()
{
    TAboutBox::Inputs in;
    in.version = QStringLiteral(QUILLBOX_VERSION);
    in.theme = FLook->themeNumber();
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
