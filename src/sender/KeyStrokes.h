#pragma once
// Key strokes synthesised for the window that has the focus: how the mailer
// run presses Ctrl+Enter in Thunderbird's compose window.
#include <QByteArray>
#include <QString>

class IKeyStrokes {
public:
    virtual ~IKeyStrokes() = default;
    // Empty when key strokes can be sent here; otherwise why not.
    virtual QString unavailableReason() = 0;
    // Ctrl down, Enter down, Enter up, Ctrl up; false when they could not be sent.
    virtual bool sendCtrlEnter() = 0;
};

// The X test extension on an X11 display (DISPLAY unless one is named). A
// Wayland session without X, or no display at all, cannot take them.
class TXTestKeyStrokes : public IKeyStrokes {
public:
    explicit TXTestKeyStrokes(QByteArray display = qgetenv("DISPLAY")) : FDisplay(std::move(display)) {}
    QString unavailableReason() override;
    bool sendCtrlEnter() override;

private:
    QByteArray FDisplay;
};
