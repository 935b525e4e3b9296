// The HTML view with untrusted mail: nothing remote, no script, own images.
// Runs under a virtual X display (the test script starts one).
#include "WindowTestSupport.h"

#include "app/WebEngineGpu.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEngineScript>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// Evaluates script in the page's isolated world (our own, not the mail's).
QVariant Evaluate(QWebEngineView* view, const QString& script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    for (int i = 0; i < 200 && !done; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return result;
}

} // namespace

TEST(HtmlView, HostileBodyFetchesNothingAndRunsNoScript)
{
    EnsureWindowApp();
    QTemporaryDir dir;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        ++connections;
        delete server.nextPendingConnection();
    });
    const QString remote = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    const QString html = QStringLiteral(
        "<html><head><title>orig</title><link rel=stylesheet href='%1/s.css'></head><body>"
        "<p id=p>本文</p><img src='%1/track.png'><img src='file:///etc/hostname'>"
        "<img id=own src='cid:logo@example.jp'>"
        "<iframe src='%1/frame'></iframe>"
        "<script>document.title='ran'; fetch('%1/x');</script>"
        "<img src=x onerror=\"document.title='onerror'\">"
        "</body></html>").arg(remote);
    // A 1x1 PNG the message carries itself.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

    THtmlView view;
    view.setProfileFolder(dir.filePath("quillbox.WebView2"));
    view.resize(600, 400);
    view.show();
    QStringList asked;
    ASSERT_TRUE(view.showHtml(html, [&](const QString& cid, QByteArray* data, QString* type) {
        asked << cid;
        if (cid != "logo@example.jp") return false;
        *data = png;
        *type = "image/png";
        return true;
    }, 20000));
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    EXPECT_EQ(connections, 0);
    EXPECT_GE(view.blockedRequests(), 2);  // the stylesheet and the image; the frame is refused as a navigation
    EXPECT_EQ(view.view()->page()->title(), "orig");
    EXPECT_EQ(Evaluate(view.view(), "document.getElementById('p').textContent").toString(), "本文");
    EXPECT_EQ(Evaluate(view.view(), "document.getElementById('own').naturalWidth").toInt(), 1);
    EXPECT_TRUE(asked.contains("logo@example.jp"));
    EXPECT_TRUE(QFileInfo(dir.filePath("quillbox.WebView2/EBWebView")).isDir());

    view.setZoomFactor(1.5);
    EXPECT_DOUBLE_EQ(view.view()->zoomFactor(), 1.5);
    view.closeView();
    EXPECT_FALSE(view.isCreated());
}

namespace {
QString WriteMail(const QString& path, const QByteArray& contentTypeAndBody)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("From: a@example.jp\r\nTo: b@example.jp\r\nSubject: s\r\nMessage-ID: <" + QFileInfo(path).fileName().toUtf8() +
            "@example.jp>\r\nDate: Mon, 02 Jan 2023 12:34:56 +0900\r\nMIME-Version: 1.0\r\n" + contentTypeAndBody);
    return path;
}

const QByteArray kHtmlMail = "Content-Type: text/html; charset=utf-8\r\n\r\n"
                             "<p id=p>HTML本文</p><img src='http://127.0.0.1:9/remote.png'>\r\n";
const QByteArray kAttachmentMail =
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
    "text body\r\n--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"a.pdf\"\r\n\r\n"
    "%PDF\r\n--b--\r\n";
} // namespace

// One web view serves every message: a clear empties its page (nothing of
// the old message stays reachable), and the lower pages always show the
// page of the message now shown.
TEST(HtmlView, OneViewForEveryMessageAndTheLowerPagesFollowTheMessage)
{
    TTestWindow win;
    TFrmQlbx& w = *win.w;
    w.resize(900, 700);
    w.show();
    w.ShowMessageFile(WriteMail(win.path("h1.eml"), kHtmlMail));
    ASSERT_TRUE(w.viewer().htmlView()->isCreated());
    QWebEngineView* view = w.viewer().htmlView()->view();
    EXPECT_EQ(w.PageControl1->currentIndex(), TFrmQlbx::PageHtml);
    for (int i = 0; i < 30; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Evaluate(view, "document.getElementById('p').textContent").toString(), "HTML本文");
    const qint64 renderer = view->page()->renderProcessPid();
    EXPECT_GT(renderer, 0);

    w.ShowMessageFile(WriteMail(win.path("a1.eml"), kAttachmentMail));
    EXPECT_EQ(w.PageControl1->currentIndex(), TFrmQlbx::PageAttach1);
    EXPECT_EQ(w.PageControl1->currentWidget(), w.PageControl1->widget(TFrmQlbx::PageAttach1));
    EXPECT_TRUE(w.PageControl1->widget(TFrmQlbx::PageAttach1)->isVisible());
    EXPECT_FALSE(w.PageControl1->widget(TFrmQlbx::PageHtml)->isVisible());
    EXPECT_EQ(w.viewer().attachmentList(1)->count(), 1);
    for (int i = 0; i < 30; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(w.viewer().htmlView()->view(), view);
    EXPECT_EQ(Evaluate(view, "document.body ? document.body.textContent : ''").toString(), "");
    EXPECT_EQ(w.viewer().htmlView()->blockedRequests(), 0);

    w.ShowMessageFile(WriteMail(win.path("h2.eml"), kHtmlMail));
    EXPECT_EQ(w.viewer().htmlView()->view(), view);
    // Every body is one site to the engine: the next message is drawn by the
    // same render process, not by a new one started for it.
    EXPECT_EQ(view->page()->renderProcessPid(), renderer);
    EXPECT_EQ(Evaluate(view, "document.getElementById('p').textContent").toString(), "HTML本文");
    EXPECT_EQ(w.PageControl1->currentIndex(), TFrmQlbx::PageHtml);
    EXPECT_TRUE(w.PageControl1->widget(TFrmQlbx::PageHtml)->isVisible());
}

// Run as root, the engine runs without its sandbox, and the status bar says
// so after the first HTML message's own status text, and only once.
TEST(HtmlView, RootIsToldOnceThatTheViewRunsWithoutItsSandbox)
{
    if (geteuid() != 0) GTEST_SKIP() << "only a run as root starts the engine without its sandbox";
    TTestWindow win;
    TFrmQlbx& w = *win.w;
    w.show();
    w.ShowMessageFile(WriteMail(win.path("h1.eml"), kHtmlMail));
    ASSERT_TRUE(w.viewer().htmlView()->isCreated());
    EXPECT_EQ(w.statusText(), QStringLiteral("メッセージを表示しました -- "
                                             "管理者(root)で実行しているため、HTML表示はサンドボックスなしで動作しています"));
    w.ShowMessageFile(WriteMail(win.path("h2.eml"), kHtmlMail));
    EXPECT_EQ(w.statusText(), QStringLiteral("メッセージを表示しました"));
}

// The notice of blocked remote content is one line above the page; the page
// keeps the height (it took half of it).
TEST(HtmlView, BlockedContentNoticeIsOneLineAboveThePage)
{
    TTestWindow win;
    TFrmQlbx& w = *win.w;
    w.resize(900, 800);
    w.show();
    w.ShowMessageFile(WriteMail(win.path("remote.eml"), kHtmlMail));
    ASSERT_TRUE(w.viewer().htmlView()->isCreated());
    auto* bar = w.viewer().htmlView()->findChild<QLabel*>("RemoteContentBar");
    ASSERT_NE(bar, nullptr);
    for (int i = 0; i < 100 && !bar->isVisible(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->text().contains(QStringLiteral("外部コンテンツ 1 件")));
    EXPECT_LT(bar->height(), 2 * bar->fontMetrics().height());
    EXPECT_GT(w.viewer().htmlView()->view()->height(), w.viewer().htmlView()->height() - 2 * bar->fontMetrics().height());
}

// The web engine draws without the GPU where the display has no hardware
// OpenGL; a user's own GPU flags stay as he set them.
TEST(WebEngineGpu, SoftwareOnlyDisplaysAreFound)
{
    struct Case {
        TGlProbe probe;
        bool softwareOnly;
    };
    const Case cases[] = {
        {{"xcb", true, "llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa"}, true},
        {{"xcb", true, "softpipe", "Mesa"}, true},
        {{"xcb", true, "Software Rasterizer", "Mesa Project"}, true},
        {{"wayland", true, "Google SwiftShader", "Google Inc."}, true},
        {{"xcb", false, "", ""}, true},  // no GLX on the display
        {{"offscreen", true, "Mesa Intel(R) UHD Graphics 620", "Intel"}, true},
        {{"vnc", true, "", ""}, true},
        {{"xcb", true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "Intel"}, false},
        {{"wayland", true, "AMD Radeon RX 6600 (radeonsi)", "AMD"}, false},
        {{"xcb", true, "NVIDIA GeForce GTX 1060/PCIe/SSE2", "NVIDIA Corporation"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoftwareOnlyGl(c.probe), c.softwareOnly) << c.probe.platform.toStdString() << " " << c.probe.renderer.toStdString();

    EXPECT_EQ(FlagsWithGpuOff(""), "--disable-gpu");
    EXPECT_EQ(FlagsWithGpuOff("--no-sandbox"), "--no-sandbox --disable-gpu");
    EXPECT_EQ(FlagsWithGpuOff("--ignore-gpu-blocklist"), "--ignore-gpu-blocklist");
    EXPECT_EQ(FlagsWithGpuOff("--disable-gpu --no-sandbox"), "--disable-gpu --no-sandbox");
}

// The test display (Xvfb) draws OpenGL in software: once a view is made the
// engine runs with its GPU use off, and the page came up.
TEST(WebEngineGpu, TheTestDisplayGetsTheEngineWithoutGpu)
{
    TTestWindow win;
    TFrmQlbx& w = *win.w;
    w.show();
    w.ShowMessageFile(WriteMail(win.path("gpu.eml"), kHtmlMail));
    ASSERT_TRUE(w.viewer().htmlView()->isCreated());
    const QString flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    EXPECT_TRUE(flags.contains("--disable-gpu")) << flags.toStdString();
    EXPECT_EQ(w.PageControl1->currentIndex(), TFrmQlbx::PageHtml);
    EXPECT_FALSE(w.statusText().contains(QStringLiteral("テキストとして表示")));
}
