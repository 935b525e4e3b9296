/*
 * Presses Ctrl+Enter through the X server's XTest extension. Both methods open their own
 * connection through TDisplay, which closes it on every return path, so nothing is shared between
 * calls except the display name.
 */
#include "sender/KeyStrokes.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {
// One connection per use: the run presses the keys once per recipient, and a
// connection of our own works the same for the window and quillbox-cli.
struct TDisplay {
    explicit TDisplay(const QByteArray& name) : d(name.isEmpty() ? nullptr : XOpenDisplay(name.constData())) {}
    ~TDisplay()
    {
        if (d) XCloseDisplay(d);
    }
    TDisplay(const TDisplay&) = delete;
    TDisplay& operator=(const TDisplay&) = delete;
    bool hasXTest() const
    {
        int event = 0, error = 0, major = 0, minor = 0;
        // The test of d comes first, so a failed connection counts as having no XTest.
        return d && XTestQueryExtension(d, &event, &error, &major, &minor);
    }
    Display* d;
};
} // namespace

QString TXTestKeyStrokes::unavailableReason()
{
    if (FDisplay.isEmpty()) return QStringLiteral("X11のディスプレイがありません（DISPLAYが未設定です）");
    const TDisplay x(FDisplay);
    if (!x.d) return QStringLiteral("X11のディスプレイ %1 に接続できません").arg(QString::fromLocal8Bit(FDisplay));
    if (!x.hasXTest()) return QStringLiteral("X11のディスプレイ %1 にXTest拡張がありません").arg(QString::fromLocal8Bit(FDisplay));
    return {};
}

bool TXTestKeyStrokes::sendCtrlEnter()
{
    const TDisplay x(FDisplay);
    if (!x.hasXTest()) return false;
    const KeyCode ctrl = XKeysymToKeycode(x.d, XK_Control_L);
    const KeyCode enter = XKeysymToKeycode(x.d, XK_Return);
    // A keycode of 0 means the keyboard map has no such key. Checked before the first press, so
    // Ctrl is not left held down.
    if (!ctrl || !enter) return false;
    bool ok = XTestFakeKeyEvent(x.d, ctrl, True, CurrentTime);
    // The call stands before "&& ok" so that it runs even after an earlier failure; the other way
    // round, a failed press would skip the releases.
    ok = XTestFakeKeyEvent(x.d, enter, True, CurrentTime) && ok;
    ok = XTestFakeKeyEvent(x.d, enter, False, CurrentTime) && ok;
    ok = XTestFakeKeyEvent(x.d, ctrl, False, CurrentTime) && ok;
    XSync(x.d, False);
    return ok;
}
