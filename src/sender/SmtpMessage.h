#pragma once
// The MIME message of one recipient: From with the display name, To with the
// bare address, the subject and body in the message's character set as
// base64, and the attachments as application/octet-stream parts read from
// their files when the message is written (so a 1 MB file is not held once
// per recipient).
#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>

struct TAttachmentFile {
    QString name;  // as shown in the attachment list
    QString path;
};

struct TMessageInput {
    QString charset;  // kCharsetUtf8 or kCharsetJis
    QString fromName, fromAddress;
    QString toAddress;
    QString subject;  // as typed; normalised here
    QString body;     // personalised; normalised here
    QVector<TAttachmentFile> attachments;
};

// "UTF-8" or "ISO-2022-JP": the row's option symbol, else the Encoding choice.
QString MessageCharset(const QString& rowCharset, bool utf8Chosen);

// Text as charset bytes. False with *bad set to the first character the
// charset cannot carry.
bool EncodeText(const QString& text, const QString& charset, QByteArray* out, QString* bad);

// One header text as encoded words (RFC 2047, "B"), each at most 75
// characters, joined by folding whitespace; plain ASCII text is left as is.
bool EncodeHeaderText(const QString& text, const QString& charset, QByteArray* out, QString* bad);

class TSmtpMessage {
public:
    TSmtpMessage();
    ~TSmtpMessage();
    TSmtpMessage(const TSmtpMessage&) = delete;
    TSmtpMessage& operator=(const TSmtpMessage&) = delete;

    // Builds the message; false with error() set when a text cannot be
    // carried in the charset or an attachment cannot be opened.
    bool build(const TMessageInput& input);
    QString error() const { return FError; }
    bool attachmentFailed() const { return FAttachmentFailed; }

    // The message with CR LF line ends. False when an attachment could not
    // be read while writing.
    bool toBytes(QByteArray* out);
    bool writeFile(const QString& path);

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
    QString FError;
    bool FAttachmentFailed = false;
};
