// When the web view cannot be made, the HTML body is still readable as text.
#include "HtmlView.h"
#include "QlbxMain.h"
#include "ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(HtmlFallback, HtmlGoesToTheTextViewAndTheStatusBarSaysSo)
{
    static int argc = 1;
    static char name[] = "test_htmlfallback";
    static char* argv[] = {name, nullptr};
    // The web engine's helper process that cannot start.
    qputenv("QTWEBENGINEPROCESS_PATH", "/bin/false");
    RegisterHtmlViewSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const TFolderCandidates folders{dir.filePath("personal"), dir.filePath("shared"), dir.filePath("config")};
    QDir().mkpath(folders.personal);
    TScriptedDialogs dialogs;
    TFrmQlbx w(TStartupArgument{}, folders, &dialogs);
    w.FormCreate();
    w.show();
    w.ShowMessageFile(QUILLBOX_FIXTURES_DIR "/app/html-only.eml");
    EXPECT_TRUE(w.Editor->toPlainText().contains("HTMLだけのメールです。"));
    EXPECT_EQ(w.statusText(), "メッセージを表示しました -- HTML表示を開始できないため、HTMLをテキストとして表示しています");
    EXPECT_FALSE(w.command("Zoom_IncMgn")->isEnabled());
    EXPECT_TRUE(w.command("DBUpdate")->isEnabled());
    w.close();
}
