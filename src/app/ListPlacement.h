#pragma once
// Where the floating stored-message list opens.
#include <QRect>

// The frame of a floating window of frameSize (title bar included): at the
// main window's left edge just below its menu and tool bars (belowBars, in
// screen coordinates), moved and if need be shrunk to lie wholly inside the
// screen's available area, so its title bar is never above the screen's top
// and it does not cover the bars it would be used with.
QRect FloatingListFrame(const QRect& available, const QPoint& belowBars, const QSize& frameSize);
