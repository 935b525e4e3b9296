#pragma once
// The template editor's document and the RTF model, both ways.
#include "sender/RtfDocument.h"

class QTextDocument;

void RtfToTextDocument(const TRtfDocument& rtf, QTextDocument* doc);
TRtfDocument TextDocumentToRtf(const QTextDocument* doc);
