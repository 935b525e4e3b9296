/*
 * Runs a local event loop until a single-shot timer quits it.
 */
#include "core/Delay.h"

#include <QEventLoop>
#include <QTimer>

void Delay(std::uint32_t ms)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
    loop.exec();
}
