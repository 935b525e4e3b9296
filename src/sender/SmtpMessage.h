#pragma once
// The MIME message of one recipient: From with the display name, To with the
// bare address, the subject and body in the message's character set as
// base64, and the attachments as application/octet-stream parts read from
// their files when the message is written (so a 1 MB file is not held once
// per recipient), their names in RFC 2231's form and in encoded words.
#include <QByteArray>
#include <QString>
#include <QVector>

#include "sender/TextEncoding.h"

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
