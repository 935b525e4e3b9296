#pragma once
// Opens an address in the desktop's browser through xdg-open. Where no
// browser is installed xdg-open says so only by its exit status, and the
// desktop services of Qt then report nothing: failed is called instead, so
// the user is told (the window stays quiet otherwise).
#include <QUrl>
#include <functional>

// Starts xdg-open for url; failed runs later on the event loop when it
// could not start or ended with an error soon after. A browser that xdg-open
// runs in the foreground and that ends (well or not) long after is no
// failure to open.
void OpenInBrowser(const QUrl& url, std::function<void()> failed);
