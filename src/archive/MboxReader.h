#pragma once
// Reads the messages of an mbox file one at a time, never the whole file:
// GMime's parser in its mbox mode finds where each message starts and ends
// (the "From " lines, and Content-Length where it agrees with them), and the
// message's own bytes are then read from the file by those offsets.
//
// The bytes handed out are the message as its mail program received it:
// the "From " line and the blank line a writer puts after each message are
// not part of it, and a line quoted as ">From " (">>From " ...) loses one
// ">" (mboxrd and mboxo). A message whose Content-Length header gives its
// body's exact length was written without quoting (mboxcl2): its body is
// kept as it is. Files with CR LF line ends are read as they are.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

class TMboxReader {
public:
    explicit TMboxReader(const QString& path);
    ~TMboxReader();
    TMboxReader(const TMboxReader&) = delete;
    TMboxReader& operator=(const TMboxReader&) = delete;

    // False when the file cannot be opened or does not start as an mbox.
    bool open(QString* error);
    // The next message and the offset of its "From " line; false at the end.
    bool next(QByteArray* message, qint64* offset);
    qint64 size() const;      // of the file
    qint64 position() const;  // how far the reading has come

private:
    bool endsAt(qint64 offset, qint64* next);
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// One ">" off every line that is ">From " after any number of ">".
QByteArray UnquoteFromLines(const QByteArray& body);
// One ">" before every line that is "From " after any number of ">": the
// mboxrd quoting, which UnquoteFromLines undoes exactly.
QByteArray QuoteFromLines(const QByteArray& message);
