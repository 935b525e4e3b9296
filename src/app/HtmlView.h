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

// Registers our URL schemes; must run before the QApplication is created.
void RegisterHtmlViewSchemes();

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
    int FBodySerial = 0;
};
