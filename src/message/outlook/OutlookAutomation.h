#pragma once
// The operations the program asks of Outlook: reading ".msg" items and their
// attachments, and creating and sending mail items. Every operation returns
// its value or throws TOutlookError with a text the caller shows.
#include <QDateTime>
#include <QString>
#include <memory>
#include <stdexcept>

class TOutlookError : public std::runtime_error {
public:
    explicit TOutlookError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// GetProperty's failure for a property the item does not carry.
class TOutlookMissingProperty : public TOutlookError {
public:
    using TOutlookError::TOutlookError;
};

class IOutlookAttachment {
public:
    virtual ~IOutlookAttachment() = default;
    virtual QString DisplayName() = 0;            // the attachment's text value
    virtual QString GetProperty(const QString& propertyTag) = 0;  // throws for a missing property
    virtual void SaveAsFile(const QString& path) = 0;
};

class IOutlookAccount {
public:
    virtual ~IOutlookAccount() = default;
};

class IOutlookMailItem {
public:
    virtual ~IOutlookMailItem() = default;
    // Reading
    virtual QString GetProperty(const QString& propertyTag) = 0;  // throws for a missing property
    virtual QDateTime ReceivedTime() = 0;
    virtual QString Subject() = 0;
    virtual QString Body() = 0;
    virtual QString HtmlBody() = 0;
    virtual int AttachmentCount() = 0;
    virtual std::unique_ptr<IOutlookAttachment> Attachment(int index) = 0;  // from 1
    // Writing and sending
    virtual void AddRecipient(const QString& address) = 0;
    virtual void SetSubject(const QString& subject) = 0;
    virtual void SetBody(const QString& body) = 0;
    virtual void SetSendUsingAccount(IOutlookAccount& account) = 0;
    virtual void AddAttachment(const QString& path) = 0;
    virtual void Send() = 0;
};

class IOutlookNamespace {
public:
    virtual ~IOutlookNamespace() = default;
    virtual std::unique_ptr<IOutlookMailItem> OpenSharedItem(const QString& msgPath) = 0;
};

class IOutlookApplication {
public:
    virtual ~IOutlookApplication() = default;
    virtual std::unique_ptr<IOutlookNamespace> GetNameSpace(const QString& name) = 0;  // "MAPI"
    virtual std::unique_ptr<IOutlookMailItem> CreateItem(int kind) = 0;              // 0: mail item
    virtual std::unique_ptr<IOutlookAccount> Account(const QString& name) = 0;
};

class IOutlookAutomation {
public:
    virtual ~IOutlookAutomation() = default;
    // The running application; throws when none runs.
    virtual std::unique_ptr<IOutlookApplication> AttachRunning() = 0;
    // Starts the application.
    virtual std::unique_ptr<IOutlookApplication> Create() = 0;
};

// This system has no Outlook: every operation fails with the same clear text.
class TNoOutlook : public IOutlookAutomation {
public:
    std::unique_ptr<IOutlookApplication> AttachRunning() override;
    std::unique_ptr<IOutlookApplication> Create() override;
    static QString UnavailableText();
};

// The automation the program uses: on this system the .msg-file reader
// (TMsgOutlook), with the code page of the settings for 8-bit strings of
// items that name none.
IOutlookAutomation& OutlookAutomation();
void SetOutlookAnsiCodePage(int codePage);
