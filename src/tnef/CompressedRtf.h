#pragma once
// The compressed RTF of Outlook items and TNEF streams (the "LZFu" and
// "MELA" forms of PR_RTF_COMPRESSED). Shared by the TNEF decoder and the
// .msg reader, so the format is read in one place.
#include <QByteArray>
#include <QString>

// Decompresses one PR_RTF_COMPRESSED value into the RTF text. False with a
// reason in error when the header is cut off or is not one of the two
// forms; data that ends early gives what was decoded so far. The output never grows past the size the header claims, nor
// past what the input can hold (a reference expands to at most 17 bytes),
// so an oversized claim costs nothing.
bool DecompressRtf(const QByteArray& compressed, QByteArray* rtf, QString* error);
