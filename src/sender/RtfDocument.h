#pragma once
// The rich text of the mass-mail template as a list of formatted runs, with
// a small RTF reader and writer for what rich-text editors write. Paragraph
// ends are '\n' in the run text, line breaks U+2028, tabs '\t'.
#include <QByteArray>
#include <QString>
#include <QVector>

struct TRtfFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 24;   // font size in half points (\fs)
    qint64 color = -1;     // 0xRRGGBB, or -1 for the automatic colour
    QString font;          // font name; empty for the document's default
    bool operator==(const TRtfFormat&) const = default;
};

struct TRtfRun {
    QString text;
    TRtfFormat format;
};

struct TRtfDocument {
    QVector<TRtfRun> runs;

    // Appends text, merging it into the last run when the format is the same.
    void append(const QString& text, const TRtfFormat& format);
    // The text a recipient gets: line breaks as '\n', no final paragraph end.
    QString plainText() const;
};

// True when bytes start like an RTF file ("{\rtf").
bool LooksLikeRtf(const QByteArray& bytes);

// Reads RTF; 8-bit text is decoded in the font's or the document's code page,
// falling back to defaultCodePage. Destinations it does not know are skipped.
// Returns false (and leaves *doc empty) when bytes are not RTF, and also when
// the RTF is damaged (a parameter out of range, \bin past the end): then
// *error says why, where it is empty for bytes that are simply not RTF.
bool ReadRtf(const QByteArray& bytes, TRtfDocument* doc, int defaultCodePage = 1252, QString* error = nullptr);

// Writes RTF that word processors and ReadRtf read back with the same text:
// ASCII only, every other character as \uN with a "?" fallback.
QByteArray WriteRtf(const TRtfDocument& doc);
