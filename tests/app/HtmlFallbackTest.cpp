// When the web view cannot be made, the HTML body is still readable as text.
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(HtmlFallback, HtmlGoesToTheTextViewAndTheStatusBarSaysSo)
{
    // The web engine's helper process that cannot start.
    qputenv("QTWEBENGINEPROCESS_PATH", "/bin/false");
    TTestWindow win;
    TFrmQlbx& w = *win.w;
    w.show();
    w.ShowMessageFile(QUILLBOX_FIXTURES_DIR "/app/html-only.eml");
    EXPECT_TRUE(w.viewer().textView()->toPlainText().contains("HTMLだけのメールです。"));
    EXPECT_EQ(w.statusText(), "メッセージを表示しました -- HTML表示を開始できないため、HTMLをテキストとして表示しています");
    EXPECT_FALSE(w.command("Zoom_IncMgn")->isEnabled());
    EXPECT_TRUE(w.command("DBUpdate")->isEnabled());
}
