#pragma once
// The page "HTML": the message's HTML body in a web view that treats mail as
// hostile. No script runs, no plugin loads, nothing is fetched from the
// network or the file system; images the message carries itself ("cid:")
// are served from its parts. Links open in the browser, on click only.
// A bar above the view says how many remote requests were blocked.
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QWebEngineProfile;
class QWebEngineView;
class TBodySchemeHandler;
class TRemoteBlocker;

// Registers our URL schemes and, when the program runs as root, starts the
// web engine without its sandbox (Chromium cannot sandbox root and would end
// the whole program instead). Must run before the QApplication is created.
void RegisterHtmlViewSchemes();
// True when RegisterHtmlViewSchemes turned the sandbox off.
bool HtmlViewWithoutSandbox();

class THtmlView : public QWidget {
    Q_OBJECT
public:
    // Gives the bytes and MIME type of a part by its Content-ID.
    using PartResolver = std::function<bool(const QString& cid, QByteArray* data, QString* mimeType)>;

    explicit THtmlView(QWidget* parent = nullptr);
    ~THtmlView() override;

    // The browser profile's folder (working folder + "quillbox.WebView2");
    // the profile itself is kept in its "EBWebView" sub-folder.
    void setProfileFolder(const QString& folder) { FProfileFolder = folder; }

    bool isCreated() const { return FView != nullptr; }
    // Empties the page: the old message can no longer be seen or reached
    // (its parts are let go), but the view, its page and its render process
    // stay for the next message. Building a view costs far more than
    // loading a page into one.
    void clearPage();
    // Closes the web view; the next show creates it again.
    void closeView();
    // Shutdown: the profile goes before its folder is removed.
    void releaseProfile();

    // Shows html; waits at most timeoutMs for the page. False when the web
    // view failed (then nothing is shown).
    bool showHtml(const QString& html, PartResolver resolver, int timeoutMs);

    double zoomFactor() const;
    void setZoomFactor(double factor);
    int blockedRequests() const;
    QWebEngineView* view() const { return FView; }

signals:
    void blockedRequestsChanged(int count);

private:
    void createView();
    void loadBody(const QByteArray& html);
    bool waitForLoad(int timeoutMs);
    QWebEngineProfile* profile();

    QString FProfileFolder;
    QWebEngineProfile* FProfile = nullptr;
    TRemoteBlocker* FBlocker = nullptr;
    TBodySchemeHandler* FSchemes = nullptr;
    QWebEngineView* FView = nullptr;
    QList<QPointer<QWebEngineView>> FClosing;  // closed views not yet deleted
    QLabel* FBar = nullptr;
    double FZoom = 1.0;
    int FLoadState = 0;  // 0 waiting, 1 loaded, -1 failed
    bool FRendererGone = false;  // the view's render process died: build a new one
    int FBodySerial = 0;
};
