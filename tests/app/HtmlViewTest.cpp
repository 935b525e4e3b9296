// The HTML view with untrusted mail: nothing remote, no script, own images.
// Runs under a virtual X display (the test script starts one).
#include "WindowTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEngineScript>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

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
