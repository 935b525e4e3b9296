// The command table: every action with its caption, shortcut and state at
// start, the menus, the button and font bars, the pop-ups, and the handlers.
#include "app/QlbxMain.h"

#include "app/CommandAlias.h"
#include "app/StoredListHost.h"

#include "app/WindowLook.h"
#include "app/SenderPage.h"

#include "app/MessageViewer.h"

#include "app/HtmlView.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QUrl>

namespace {
// One row describes one action completely; BuildCommands turns each into a QAction owned by the
// window.
struct TCommandRow {
    // Serves as the action's object name, the key for command(), and the stem of its handler's
    // name, so renaming a row means renaming the handler and each lookup too.
    const char* name;
    // UTF-8 text; "&" marks the mnemonic letter.
    const char* caption;
    const char* shortcut;  // "" for none
    bool enabledAtStart;
    bool checkable;
    const char* icon;  // theme icon of the button bar, "" for none
};

// In the order of the menus; commands without a menu come last.
const TCommandRow kCommands[] = {
    {"MessageOpen", "メールを開く (&O)", "", true, false, "document-open"},
    {"ArchiveOpen", "フォルダを取り込む (&I)", "", true, false, "folder-open"},
    {"MessageSave", "メールを保存する (&M)", "", false, false, ""},
    {"FontBarShow", "フォントメニューバー表示 (&F)", "", false, false, ""},
    {"ButtonBarShow", "ボタンメニューバー表示 (&B)", "", false, false, ""},
    {"FileExit1", "終了(&X)", "", true, false, ""},
    {"DBUpdate", "DB更新 (&D)", "", false, false, "document-save"},
    {"DBConnect", "DB接続 (&C)", "", false, true, "network-offline"},
    {"DBSelect", "DB検索 (&R)", "", true, false, "edit-find"},
    {"DispMsgDat", "メッセージの表示 (&M)", "", false, false, ""},
    {"ExprtMsgFile", "メッセージファイルのエクスポート (&E)", "", false, false, ""},
    {"DelMsgDat", "メッセージの削除 (&D)", "", false, false, ""},
    {"DBBackup", "DBファイルのバックアップ (&B)", "", true, true, ""},
    {"MLSender", "メールの一斉送信 (&S)", "", true, true, ""},
    {"DBFileSet", "DBファイル設定(&D)", "", true, false, ""},
    {"DispTAB1", "書誌情報TAB(&T)", "", true, true, ""},
    {"DispTAB3", "パラメータ設定TAB(&A)", "", true, true, ""},
    {"Theme0", "システム設定を使用する(&Z)", "", true, true, ""},
    {"Theme1", "ライト(&Y)", "", true, true, ""},
    {"Theme2", "ダーク (&D)", "", true, true, ""},
    {"Theme3", "オーロラ(&W)", "", true, true, ""},
    {"Theme4", "クラシック(&X)", "", true, true, ""},
    {"Hcontents", "目次 (&I)", "", true, false, ""},
    {"Hkeyword", "キーワード(&Y)", "", true, false, ""},
    {"About", "バージョン情報 (&V)", "", true, false, ""},
    {"Zoom_DecMgn", "表示倍率－", "", false, false, "zoom-out"},
    {"Zoom_IncMgn", "表示倍率＋", "", false, false, "zoom-in"},
    {"EditorPrint", "テキストメッセージ印刷 (&T)", "Ctrl+P", true, false, ""},
    {"SetListFontSize", "フォントサイズ (&S) - 縮小", "Ctrl+S", false, false, ""},
    {"SetListFontSizeL", "フォントサイズ (&L) - 拡大", "Ctrl+W", false, false, ""},
    {"ExportMbox", "mbox ファイルにエクスポート (&X)", "", true, false, ""},
    {"SavetoDisk", "名前をつけて保存 (&N)", "Ctrl+N", false, false, ""},
    {"OpenWith", "規定のプログラムで開く (&W)", "Ctrl+O", false, false, ""},
    {"DecryptGpg", "GnuPG復号 (&G)", "", false, false, ""},
    {"SaveToDiskDGpg", "GnuPG復号して保存 (&H)", "", false, false, ""},
    {"InsertC1", "宛先名挿入 [$ToName]", "", true, false, ""},
    {"InsertC2", "差出人名挿入 [$FrmName]", "", true, false, ""},
    {"InsertC3", "差出人アドレス挿入 [$FrmAddress]", "", true, false, ""},
    {"EditUndo1", "元に戻す(&U)", "Ctrl+Z", true, false, ""},
    {"EditCut1", "切り取り(&T)", "Ctrl+X", true, false, ""},
    {"EditCopy1", "コピー(&C)", "Ctrl+C", true, false, ""},
    {"EditPaste1", "貼り付け(&P)", "Ctrl+V", true, false, ""},
    {"FileSetA", "一括選択", "", true, false, ""},
    {"FileSetS", "個別選択", "", true, false, ""},
    {"ListOnOff", "List OnOff", "", true, false, ""},
    {"SaveToDiskA1", "SaveToDiskA1", "", false, false, ""},
    {"SaveToDiskA2", "SaveToDiskA2", "", false, false, ""},
    {"OpenWithA1", "OpenWithA1", "", false, false, ""},
    {"OpenWithA2", "OpenWithA2", "", false, false, ""},
    {"SaveToDiskD1Gpg", "SaveToDiskD1Gpg", "", false, false, ""},
    {"SaveToDiskD2Gpg", "SaveToDiskD2Gpg", "", false, false, ""},
    {"DecryptGpgA1", "DecryptGpgA1", "", false, false, ""},
    {"DecryptTnefA1", "DecryptTnefA1", "", false, false, ""},
    {"OpenWithRTF", "OpenWithRTF", "", false, false, ""},
    {"OpenWithTXT", "OpenWithTXT", "", false, false, ""},
};

// Captions under the button bar's pictures.
const std::pair<const char*, const char*> kButtonCaptions[] = {
    {"MessageOpen", "メールを開く"}, {"DBUpdate", "DB更新"},       {"DBConnect", "DB接続"},
    {"DBSelect", "DB検索"},         {"Zoom_DecMgn", "縮小表示"}, {"Zoom_IncMgn", "拡大表示"},
};

// A menu entry that shows an action under another caption (the same command
// is named differently in the list pop-up); it follows the action's state.
} // namespace

// Has to run before BuildMenus and BuildPopups, which fetch the actions by name and would find
// none.
void TFrmQlbx::BuildCommands()
{
    for (const TCommandRow& row : kCommands) {
        // The window is the parent: it deletes the action, and command() finds it among its direct
        // children.
        auto* action = new QAction(QString::fromUtf8(row.caption), this);
        action->setObjectName(row.name);
        action->setEnabled(row.enabledAtStart);
        action->setCheckable(row.checkable);
        // Testing the first character tells "" from a real shortcut, so a row without one stays
        // without.
        if (*row.shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        // The standard file icon steps in where the desktop theme has no icon of that name.
        if (*row.icon) action->setIcon(QIcon::fromTheme(row.icon, style()->standardIcon(QStyle::SP_FileIcon)));
        // "MessageOpen" gives "MessageOpenExecute", which is looked up when the action is
        // triggered. The handler must therefore be known to Qt's meta-object system as a slot or
        // invokable method; a wrong name still compiles and only produces a warning at run time.
        const QByteArray slot = QByteArray(row.name) + "Execute";
        // Connected to triggered and not toggled, so setChecked() from code does not run the
        // handler. Qt flips a checkable action before it emits triggered, so handlers read the new
        // state.
        connect(action, &QAction::triggered, this, [this, slot] { QMetaObject::invokeMethod(this, slot.constData()); });
    }
    // Shortcuts of pop-up entries work only in the widget their pop-up
    // belongs to (the widgets add these actions); printing works anywhere.
    for (const char* name : {"SavetoDisk", "OpenWith", "DelMsgDat", "SetListFontSize", "SetListFontSizeL", "EditUndo1",
                             "EditCut1", "EditCopy1", "EditPaste1"})
        command(name)->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut works only while its action belongs to a widget. Added to the window itself,
    // Ctrl+P keeps the default context and works wherever the focus is inside it.
    addAction(command("EditorPrint"));
    command("FileExit1")->setStatusTip(QStringLiteral("アプリケーションを終了します"));
    command("FileExit1")->setToolTip(QStringLiteral("終了"));
    // These replace icons the loop has already set, so they must stay after it.
    command("MessageOpen")->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    command("DBUpdate")->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    command("DBConnect")->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    command("DBSelect")->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    command("Zoom_DecMgn")->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    command("Zoom_IncMgn")->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    // Tool buttons use the icon text, which leaves out the mnemonic: "DB更新 (&D)" in the menu is
    // "DB更新" on the button.
    for (const auto& [name, caption] : kButtonCaptions) command(name)->setIconText(QString::fromUtf8(caption));
}

// Returns null for an unknown name. Only direct children are searched, so an action of the same
// name owned by a menu or page is not picked up by mistake.
QAction* TFrmQlbx::command(const QString& name) const
{
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

// Read from the table and not from the children, so the order is that of the rows and other
// actions of the window stay out.
QStringList TFrmQlbx::commandNames() const
{
    QStringList names;
    for (const TCommandRow& row : kCommands) names << QString::fromLatin1(row.name);
    return names;
}

void TFrmQlbx::setCommandEnabled(const QString& name, bool enabled)
{
    // The two font size commands are switched as a pair through the shrinking one. It does not
    // work the other way: naming "SetListFontSizeL" changes that command alone.
    if (name == QLatin1String("SetListFontSize")) command("SetListFontSizeL")->setEnabled(enabled);
    // A name without an action is ignored here.
    if (QAction* a = command(name)) a->setEnabled(enabled);
}

// The menus hold the very actions the button bar and pop-ups use, so enabling or checking one
// shows everywhere at once.
void TFrmQlbx::BuildMenus()
{
    // An empty name in the list stands for a separator.
    auto add = [this](QMenu* menu, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (*n) menu->addAction(command(n));
            else menu->addSeparator();
        }
    };
    QMenuBar* bar = menuBar();
    bar->setObjectName("ActionMainMenuBar1");
    add(bar->addMenu(QStringLiteral("ファイル (&F)")),
        {"MessageOpen", "ArchiveOpen", "MessageSave", "", "FontBarShow", "ButtonBarShow", "", "FileExit1"});
    add(bar->addMenu(QStringLiteral("操作 (&C)")), {"DBUpdate", "DBConnect", "", "DBSelect", "", "DispMsgDat",
                                                    "ExprtMsgFile", "", "DBBackup", "", "MLSender"});
    QMenu* settings = bar->addMenu(QStringLiteral("設定 (&S)"));
    // The trailing "" puts a separator before the theme submenu, which is added next.
    add(settings, {"DBFileSet", "", "DispTAB1", "DispTAB3", ""});
    add(settings->addMenu(QStringLiteral("アプリ・テーマ設定 (&Z)")), {"Theme0", "Theme1", "Theme2", "Theme3", "Theme4"});
    add(bar->addMenu(QStringLiteral("ヘルプ (&H)")), {"Hcontents", "Hkeyword", "", "About"});
}

// Needs the viewer, the sender page and the tab control to exist already, since pop-ups are handed
// to them or built around them.
void TFrmQlbx::BuildPopups()
{
    // Created first because ApplyListShortcuts, at the end of this method, uses it.
    FStoredList = new TStoredListHost(*this, *this, PageControl1, FSettings, pmode,
                                      [this](bool active) { UpdateStayOnTop(active); });

    // Serves two places: the window's own background and, through the viewer, the message text.
    auto* windowPopup = new QMenu(this);
    windowPopup->setObjectName("WindowPopup");
    windowPopup->addAction(command("EditorPrint"));
    windowPopup->addSeparator();
    windowPopup->addAction(command("FontBarShow"));
    windowPopup->addAction(command("ButtonBarShow"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal reports the position in the window's coordinates, while popup() wants screen
    // coordinates. popup() also returns at once and does not wait for a choice.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this, windowPopup](const QPoint& at) { windowPopup->popup(mapToGlobal(at)); });
    FViewer->setTextPopup(windowPopup);

    auto* bodyPopup = new QMenu(this);
    bodyPopup->setObjectName("BodyPopup");
    // The same print command as in the window's pop-up, under a caption that suits the message
    // body.
    bodyPopup->addAction(Alias(command("EditorPrint"), QStringLiteral("メッセージ・ボディ印刷 (&P)"), bodyPopup));
    bodyPopup->addSeparator();
    for (const char* n : {"InsertC1", "InsertC2", "InsertC3"}) bodyPopup->addAction(command(n));
    bodyPopup->addSeparator();
    bodyPopup->addAction(command("EditUndo1"));
    bodyPopup->addSeparator();
    for (const char* n : {"EditCut1", "EditCopy1", "EditPaste1"}) bodyPopup->addAction(command(n));
    bodyPopup->addSeparator();
    // An action of its own that calls the handler directly, so it is enabled although the table's
    // "OpenWithRTF" row starts disabled.
    bodyPopup->addAction(QStringLiteral("規定のアプリで編集 (&E)"), this, [this] { OpenWithRTFExecute(); });
    // The editing actions are passed along as well because their shortcuts are limited to the
    // widget that carries them; the menu alone would not make Ctrl+Z and the others work there.
    FSenderPage->setBodyPopup(bodyPopup, {command("EditUndo1"), command("EditCut1"), command("EditCopy1"), command("EditPaste1")});

    auto* attach1 = new QMenu(this);
    attach1->setObjectName("Attach1Popup");
    // Both attachment pop-ups share this action and "OpenWith"; their handlers look at the active
    // page to tell the lists apart.
    attach1->addAction(command("SavetoDisk"));
    attach1->addSeparator();
    attach1->addAction(command("OpenWith"));
    attach1->addSeparator();
    attach1->addAction(command("DecryptGpg"));
    attach1->addAction(command("SaveToDiskDGpg"));
    auto* attach2 = new QMenu(this);
    attach2->setObjectName("Attach2Popup");
    attach2->addAction(command("SavetoDisk"));
    attach2->addSeparator();
    attach2->addAction(command("OpenWith"));
    attach2->addSeparator();
    attach2->addAction(Alias(command("SaveToDiskDGpg"), QStringLiteral("GnuPG復号して保存 (&E)"), attach2));
    // With the two actions on both lists, Ctrl+N and Ctrl+O reach whichever list has the focus.
    FViewer->setListPopup(1, attach1, {command("SavetoDisk"), command("OpenWith")});
    FViewer->setListPopup(2, attach2, {command("SavetoDisk"), command("OpenWith")});
    ApplyListShortcuts();
}

// Only the exact text "1" counts as on; a missing or different value means off. It reads the
// setting afresh, so it can be called again after a change.
void TFrmQlbx::ApplyListShortcuts() { FStoredList->applyShortcuts(FSettings.Params.value("AutoView") == "1"); }

// Goes through close(), so the window's normal closing steps run as they do for its close button.
void TFrmQlbx::FileExit1Execute() { close(); }

void TFrmQlbx::FontBarShowExecute() { FLook->showFontBar(); }
void TFrmQlbx::ButtonBarShowExecute() { FLook->showButtonBar(); }

void TFrmQlbx::DispTAB1Execute()
{
    // The check mark has already flipped when this runs, so it is the state wanted now and the tab
    // simply follows it.
    PageControl1->setTabVisible(PageInfo, command("DispTAB1")->isChecked());
}

void TFrmQlbx::DispTAB3Execute()
{
    PageControl1->setTabVisible(PageParams, command("DispTAB3")->isChecked());
}

// Each theme has its own small handler because actions find theirs by name; the number passed on
// is the digit in that name.
void TFrmQlbx::Theme0Execute() { ChooseTheme(0); }
void TFrmQlbx::Theme1Execute() { ChooseTheme(1); }
void TFrmQlbx::Theme2Execute() { ChooseTheme(2); }
void TFrmQlbx::Theme3Execute() { ChooseTheme(3); }
void TFrmQlbx::Theme4Execute() { ChooseTheme(4); }

// False shrinks and true enlarges, here and in the list font commands below.
void TFrmQlbx::Zoom_DecMgnExecute() { ZoomBy(false); }
void TFrmQlbx::Zoom_IncMgnExecute() { ZoomBy(true); }
void TFrmQlbx::SetListFontSizeExecute() { StepListFontSize(false); }
void TFrmQlbx::SetListFontSizeLExecute() { StepListFontSize(true); }

// The four editing commands always act on the sender page, whichever page is in front.
void TFrmQlbx::EditUndo1Execute() { FSenderPage->undo(); }
void TFrmQlbx::EditCut1Execute() { FSenderPage->cut(); }
void TFrmQlbx::EditCopy1Execute() { FSenderPage->copy(); }
void TFrmQlbx::EditPaste1Execute() { FSenderPage->paste(); }
