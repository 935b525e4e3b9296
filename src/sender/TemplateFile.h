#pragma once
// Reads a template file for sending: RTF as rich text, anything else as
// text: UTF-8 when it is valid UTF-8, else in the settings' code page (a
// Shift_JIS template from an older editor), never with "�" in place of its
// characters. The window keeps the formatting; sending uses the plain text.
#include "sender/RtfDocument.h"

// False when the file cannot be read or is damaged RTF; *error (when given)
// then says why. *decodedCodePage (when given) is the code page a text that
// was not UTF-8 was read in, else 0.
bool LoadTemplateFile(const QString& path, int codePage, TRtfDocument* doc, QString* error = nullptr, int* decodedCodePage = nullptr);

// "テンプレートはUTF-8ではないため、コードページ 932 として読みました"
QString CodePageNotice(int codePage);
