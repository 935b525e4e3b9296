#pragma once
// Small rules of the main window's view state, kept apart from the widgets.
#include <QString>

// View-state bits.
enum : qint16 {
    kStoredMessageBit = 0x01,
    kListOpenBit = 0x10,
    kListFloatingBit = 0x100,
};

// One zoom step: the factor times 0.9 or 1.1.
double ZoomStep(double factor, bool larger);
// The percentage written into ZOOM: factor x 100, truncated.
QString ZoomPercentText(double factor);

// One step of the stored-message list's font size.
int ListFontSizeStep(int size, bool larger);

// "Line: %3d Col: %3d" for a 0-based line and column.
QString CaretText(int line, int column);
