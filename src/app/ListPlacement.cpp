#include "app/ListPlacement.h"

#include <algorithm>

QRect FloatingListFrame(const QRect& available, const QPoint& belowBars, const QSize& frameSize)
{
    const int width = std::min(frameSize.width(), available.width());
    // Below the bars while there is room; a window too tall for that room
    // gets shorter rather than climbing over them.
    int top = std::clamp(belowBars.y(), available.top(), available.bottom());
    constexpr int kLeastHeight = 120;
    if (available.bottom() + 1 - top < kLeastHeight) top = std::max(available.top(), available.bottom() + 1 - kLeastHeight);
    const int height = std::min(frameSize.height(), available.bottom() + 1 - top);
    const int left = std::clamp(belowBars.x(), available.left(), available.right() + 1 - width);
    return QRect(left, top, width, height);
}
