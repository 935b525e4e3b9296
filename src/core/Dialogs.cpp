#include "core/Dialogs.h"

#include "core/Delay.h"

#include <cstdio>

void TConsoleDialogs::information(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

void TConsoleDialogs::error(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

Dialogs::Answer TConsoleDialogs::question(const QString& text, Answer preselected)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    return preselected;
}

// Tests before the first delay, so finished work returns at once; this default never gives up.
bool Dialogs::waitFor(const QString& text, const std::function<bool()>& finished)
{
    (void)text;
    while (!finished()) Delay(10);
    return true;
}
