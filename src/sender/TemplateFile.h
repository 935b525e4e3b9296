#pragma once
// Reads a template file for sending: RTF as rich text, anything else as
// UTF-8 text. The window keeps the formatting; sending uses the plain text.
#include "sender/RtfDocument.h"

// False when the file cannot be read or is damaged RTF; *error (when given)
// then says why.
bool LoadTemplateFile(const QString& path, int codePage, TRtfDocument* doc, QString* error = nullptr);
