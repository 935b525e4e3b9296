/*
 * Prints box texts to stderr as UTF-8, which leaves stdout to other output; a question is answered
 * at once, without reading input.
 */
#include "core/Dialogs.h"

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
