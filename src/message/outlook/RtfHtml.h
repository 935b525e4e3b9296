#pragma once
// HTML carried inside RTF: Outlook keeps an HTML mail as RTF marked
// \fromhtml1, with the HTML markup in {\*\htmltag} groups and the RTF that
// only renders it fenced by \htmlrtf ... \htmlrtf0. This recovers the HTML.
#include <QByteArray>
#include <QString>

// The HTML of an RTF document that encapsulates HTML; false (html left
// empty) for any other RTF and for damaged RTF (a parameter out of range,
// \bin past the end). 8-bit text is read in the document's \ansicpg,
// or in fallbackCodePage when it names none.
bool HtmlFromRtf(const QByteArray& rtf, int fallbackCodePage, QString* html);
