#pragma once
// Keeps a window above others or lets it go back to normal, without hiding
// and showing it again as QWidget::setWindowFlag would: that round trip
// moves the activation and would undo the very switch that asked for it.
class QWidget;

void SetStaysOnTop(QWidget* window, bool on);
