/*
 * Updates the stay-on-top flag in the widget's record, then on its native window.
 */
#include "app/StaysOnTop.h"

#include <QWidget>
#include <QWindow>

void SetStaysOnTop(QWidget* window, bool on)
{
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    if (flags == window->windowFlags()) return;
    window->overrideWindowFlags(flags);
    // overrideWindowFlags does not tell the window system, so an existing handle needs the flags
    // too.
    if (QWindow* handle = window->windowHandle()) handle->setFlags(flags);
}
