#include "app/HtmlView.h"

#include "app/WebEngineGpu.h"
#include "core/Delay.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <atomic>
#include <unistd.h>

namespace {
const QByteArray kBodyScheme = "quillbox-body";
const QByteArray kCidScheme = "cid";

bool IsOwnScheme(const QString& scheme)
{
    return scheme == QLatin1String(kBodyScheme) || scheme == QLatin1String(kCidScheme) ||
           scheme == QLatin1String("data") || scheme == QLatin1String("about");
}

// Links leave for the browser only when clicked, and only to the web or mail.
class TMailPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (url.scheme() == QLatin1String(kBodyScheme)) return isMainFrame;
        static const QStringList outside{"http", "https", "mailto", "ftp"};
        if (type == NavigationTypeLinkClicked && outside.contains(url.scheme().toLower()))
            QDesktopServices::openUrl(url);
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};
} // namespace

// Blocks every request that would leave the message: network, files, other
// schemes. Counts what it blocked for the bar above the view.
class TRemoteBlocker : public QWebEngineUrlRequestInterceptor {
public:
    explicit TRemoteBlocker(THtmlView* owner) : QWebEngineUrlRequestInterceptor(owner), FOwner(owner) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (IsOwnScheme(info.requestUrl().scheme())) return;
        info.block(true);
        // A closed view lingers until the interface is idle; what its page
        // still asks for is not the shown message's.
        if (info.firstPartyUrl().path().section(QLatin1Char('/'), -1).toInt() != FSerial) return;
        const int n = ++FBlocked;
        QMetaObject::invokeMethod(FOwner, [owner = FOwner, n] { emit owner->blockedRequestsChanged(n); },
                                  Qt::QueuedConnection);
    }
    int blocked() const { return FBlocked; }
    // Counting starts afresh for the body with this serial number.
    void reset(int serial)
    {
        FSerial = serial;
        FBlocked = 0;
    }

private:
    THtmlView* FOwner;
    std::atomic<int> FBlocked{0};
    std::atomic<int> FSerial{0};
};

// Serves the body document and the message's own parts.
class TBodySchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    QByteArray html;
    THtmlView::PartResolver resolver;

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        QByteArray data;
        QByteArray type;
        if (url.scheme() == QLatin1String(kBodyScheme)) {
            data = html;
            type = "text/html;charset=utf-8";
        } else {
            QString mime;
            // cid:part@host — the path is the Content-ID.
            const QString cid = QUrl::fromPercentEncoding(url.toString(QUrl::RemoveScheme).toUtf8());
            if (!resolver || !resolver(cid, &data, &mime)) {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            type = mime.toUtf8();
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(data);
        buffer->open(QIODevice::ReadOnly);
        job->reply(type, buffer);
    }
};

namespace {
bool gWithoutSandbox = false;
}

bool HtmlViewWithoutSandbox() { return gWithoutSandbox; }

void RegisterHtmlViewSchemes()
{
    if (geteuid() == 0) {
        gWithoutSandbox = true;
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // Neither scheme is "secure" or "local": the engine would then drop
    // remote requests as mixed content before our blocker sees and counts them.
    // Every body is served from one host, so the engine sees one site and
    // keeps one render process for all of them; with an opaque origin per
    // body it started a new process for every message. Scripts are off, so
    // nothing can use the shared origin. cid: stays a plain path scheme:
    // messages write it as "cid:part@host".
    QWebEngineUrlScheme body(kBodyScheme);
    body.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(body);
    QWebEngineUrlScheme cid(kCidScheme);
    cid.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(cid);
}

THtmlView::THtmlView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FBar = new QLabel(this);
    FBar->setObjectName("RemoteContentBar");
    FBar->setStyleSheet("QLabel { background: palette(tool-tip-base); color: palette(tool-tip-text); padding: 3px; }");
    // One line above the page, as mail programs show it: the page takes the
    // height, and a notice longer than the view is cut, not wrapped.
    FBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    FBar->hide();
    layout->addWidget(FBar);
    connect(this, &THtmlView::blockedRequestsChanged, this, [this](int n) {
        FBar->setText(QStringLiteral("このメッセージの外部コンテンツ %1 件を読み込みませんでした（プライバシー保護）").arg(n));
        FBar->setVisible(n > 0);
    });
}

THtmlView::~THtmlView()
{
    closeView();
    releaseProfile();
}

QWebEngineProfile* THtmlView::profile()
{
    if (FProfile) return FProfile;
    FProfile = new QWebEngineProfile(QStringLiteral("quillbox"), this);
    const QString store = FProfileFolder + "/EBWebView";
    FProfile->setPersistentStoragePath(store);
    FProfile->setCachePath(store + "/Cache");
    FProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    FProfile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    FProfile->setSpellCheckEnabled(false);
    FBlocker = new TRemoteBlocker(this);
    FProfile->setUrlRequestInterceptor(FBlocker);
    FSchemes = new TBodySchemeHandler(this);
    FProfile->installUrlSchemeHandler(kBodyScheme, FSchemes);
    FProfile->installUrlSchemeHandler(kCidScheme, FSchemes);
    QWebEngineSettings* s = FProfile->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    return FProfile;
}

void THtmlView::createView()
{
    // The engine reads its flags when its first view and profile are made.
    ChooseWebEngineGpuUse();
    FView = new QWebEngineView(this);
    FView->setObjectName("EdgeBrowser1");
    auto* page = new TMailPage(profile(), FView);
    FView->setPage(page);
    FView->setContextMenuPolicy(Qt::NoContextMenu);
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) { FLoadState = ok ? 1 : -1; });
    // The status is not read: the engine reports a render process that
    // never started with a value outside its own enumeration. Whatever the
    // cause, a load still waiting on a gone render process has failed.
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        if (FLoadState == 0) FLoadState = -1;
        FRendererGone = true;
    });
    static_cast<QVBoxLayout*>(layout())->addWidget(FView, 1);
}

void THtmlView::clearPage()
{
    if (!FView) return;
    FSchemes->resolver = nullptr;
    FSchemes->html.clear();
    FBlocker->reset(++FBodySerial);
    emit blockedRequestsChanged(0);
    // The engine puts off navigations of a hidden view (the page is hidden
    // with its tab), so the old document is emptied in place, by a script of
    // our own world: the mail's scripts stay off.
    FView->page()->runJavaScript(QStringLiteral("document.documentElement && document.documentElement.replaceChildren()"),
                                 QWebEngineScript::ApplicationWorld);
}

void THtmlView::loadBody(const QByteArray& html)
{
    FSchemes->html = html;
    FLoadState = 0;
    FView->load(QUrl(QStringLiteral("%1://message/%2").arg(QString::fromLatin1(kBodyScheme)).arg(FBodySerial)));
}

void THtmlView::closeView()
{
    if (!FView) return;
    FRendererGone = false;
    // The parts of the message this view served are not reached again.
    FSchemes->resolver = nullptr;
    // Tearing a view down waits on its render process; the reading of the
    // next message need not wait for that, so the view (and its page) goes
    // once the interface is idle. Until then it is hidden, disconnected and
    // out of the layout.
    QWebEngineView* old = FView;
    FView = nullptr;
    old->page()->disconnect(this);
    old->hide();
    layout()->removeWidget(old);
    old->deleteLater();
    FClosing.removeIf([](const QPointer<QWebEngineView>& view) { return view.isNull(); });
    FClosing.append(old);
}

void THtmlView::releaseProfile()
{
    closeView();
    // Pages must be gone before their profile.
    for (const QPointer<QWebEngineView>& view : std::as_const(FClosing)) delete view.data();
    FClosing.clear();
    delete FProfile;
    FProfile = nullptr;
    FBlocker = nullptr;
    FSchemes = nullptr;
}

bool THtmlView::waitForLoad(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (FLoadState == 0 && timer.elapsed() < timeoutMs) Delay(20);
    return FLoadState == 1;
}

bool THtmlView::showHtml(const QString& html, PartResolver resolver, int timeoutMs)
{
    if (FView && FRendererGone) closeView();
    if (!FView) createView();
    FBlocker->reset(++FBodySerial);
    emit blockedRequestsChanged(0);
    FSchemes->resolver = std::move(resolver);
    FView->setZoomFactor(FZoom);
    loadBody(html.toUtf8());
    const bool ok = waitForLoad(timeoutMs);
    if (FView) FView->setZoomFactor(FZoom);
    return ok;
}

double THtmlView::zoomFactor() const { return FZoom; }

void THtmlView::setZoomFactor(double factor)
{
    FZoom = factor;
    if (FView) FView->setZoomFactor(factor);
}

int THtmlView::blockedRequests() const { return FBlocker ? FBlocker->blocked() : 0; }
