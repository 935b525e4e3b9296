#pragma once
// What every area of the main window may ask of the window: its commands,
// its status bar and its boxes. The window implements it; an area is handed
// one at construction and never sees the window's own header.
#include <QString>

class Dialogs;
class QAction;

class IAreaHost {
public:
    virtual ~IAreaHost() = default;

    // Commands by their action names ("SavetoDisk", "Zoom_IncMgn", ...).
    virtual QAction* command(const QString& name) const = 0;
    virtual void setCommandEnabled(const QString& name, bool enabled) = 0;
    // Third status-bar panel.
    virtual void setStatusText(const QString& text) = 0;
    // The boxes wherever the window routes them at the moment of asking.
    virtual Dialogs& dialogs() = 0;
};
