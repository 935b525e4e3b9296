#pragma once
// A header field of a hostile message may hold hundreds of megabytes of
// encoded words; parsed, decoded, copied and converted, it takes many times
// that. Each field is kept to its first kMaxHeaderFieldBytes, cut between
// words, and the cut is said at its end.
#include <QByteArray>
#include <QString>

class QIODevice;

inline constexpr qsizetype kMaxHeaderFieldBytes = qsizetype(4) << 20;

// The text put after a field that was cut.
QString HeaderCutNote();

// The part of a raw field value (or a field) that fits in maxBytes, ended at
// the last blank before the limit so that no encoded word is split (at the
// limit itself when the last word fills more than half of it).
QByteArray CutHeaderField(const QByteArray& field, qsizetype maxBytes = kMaxHeaderFieldBytes);

struct TCappedHeaderBlock {
    QByteArray block;        // the header fields, each at most the limit (plus the note), each ending in a line break
    qint64 restOffset = 0;   // where the blank line after the fields starts; the file's size when it has none
    int cutFields = 0;       // how many fields were cut
};

// Reads the header block at the start of file in chunks, keeping each field
// to maxFieldBytes; the note follows each cut field.
TCappedHeaderBlock CapHeaderFields(QIODevice& file, qsizetype maxFieldBytes = kMaxHeaderFieldBytes);
