#include "core/ViewRules.h"

#include <cmath>

// Works out zoom and font size steps and formats the view's texts, without keeping state.
double ZoomStep(double factor, bool larger)
{
    return factor * (larger ? 1.1 : 0.9);
}

QString ZoomPercentText(double factor)
{
    return QString::number(static_cast<long long>(std::trunc(factor * 100.0)));
}

int ListFontSizeStep(int size, bool larger)
{
    // Up to 9, truncation would undo the growth (9 * 1.1 = 9.9, back to 9), so one is added.
    if (larger) return size > 9 ? static_cast<int>(std::trunc(size * 1.1)) : size + 1;
    return size > 10 ? static_cast<int>(std::trunc(size * 0.9)) : size - 1;
}

QString CaretText(int line, int column)
{
    return QString::asprintf("Line: %3d Col: %3d", line + 1, column + 1);
}
