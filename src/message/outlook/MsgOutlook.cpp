/*
 * Answers the Outlook reading interface from a .msg file. Control runs down a chain: Create()
 * gives an application, which gives a namespace for "MAPI", which opens a file and gives a mail
 * item, which gives attachments. The ANSI code page is copied down that chain, so a later
 * SetAnsiCodePage reaches only applications created afterwards. An item and its attachments share
 * the parsed TMsgFile, so an attachment stays usable after its item is released. Stream reads run
 * inside Guarded, so callers see TOutlookError and not the reader's own exception; operations that
 * create or send throw at once.
 */
#include "message/outlook/MsgOutlook.h"

#include "message/outlook/MsgFile.h"

namespace {
// MAPI property ids the answers are built from.
enum : quint16 {
    PidSubject = 0x0037,
    PidReceivedByAddrType = 0x0075,
    PidReceivedByEmail = 0x0076,
    PidSenderAddrType = 0x0C1E,
    PidSenderEmail = 0x0C1F,
    PidSentRepresentingEmail = 0x0065,
    PidSenderSmtp = 0x5D01,
    PidSentRepresentingSmtp = 0x5D02,
    PidReceivedBySmtp = 0x5D07,
    PidDeliveryTime = 0x0E06,
    PidSubmitTime = 0x0039,
    PidCreationTime = 0x3007,
};

QString MissingText(const QString& tag) { return QStringLiteral("プロパティ %1 がありません").arg(tag); }

// An Exchange directory address ("/O=...") rather than an internet one.
bool IsExchangeAddress(const QString& address, const QString& addrType)
{
    // Either sign is enough: a "/o=" prefix counts with an empty type, and type "ex" counts
    // whatever the address looks like.
    return address.startsWith(QLatin1String("/O="), Qt::CaseInsensitive) || addrType.compare(QLatin1String("EX"), Qt::CaseInsensitive) == 0;
}

// Runs a read of the item; a damaged stream found only now fails the call
// with the reader's text, as any automation call fails.
template <typename F>
auto Guarded(F&& f) -> decltype(f())
{
    // Only TMsgError is translated. A TOutlookError from f, TOutlookMissingProperty included,
    // passes through unchanged, so callers can still tell an absent property from a damaged
    // stream.
    try {
        return f();
    } catch (const TMsgError& e) {
        throw TOutlookError(e.text());
    }
}

// The string properties both kinds of object answer.
QString StringProperty(const TMsgPropertySet& props, const QString& tag, int codePage)
{
    quint16 id = 0, type = 0;
    if (!ParsePropertyTag(tag, &id, &type)) throw TOutlookError(QStringLiteral("プロパティの指定が正しくありません: ") + tag);
    // Both string types are answered alike, since String() itself picks the stored form: a tag
    // asking for 8-bit text can be answered from a Unicode stream.
    if (type == PtUnicode || type == PtString8) {
        if (auto s = props.String(id, codePage)) return *s;
    } else if (type == PtInt32) {
        if (auto v = props.Int32(id)) return QString::number(*v);
    } else {
        // A type that cannot be read is a plain TOutlookError, not a missing property, so a caller
        // that tolerates absent properties still sees it.
        throw TOutlookError(QStringLiteral("この形式のプロパティは読めません: ") + tag);
    }
    throw TOutlookMissingProperty(MissingText(tag));
}

class TMsgOutlookAttachment : public IOutlookAttachment {
public:
    TMsgOutlookAttachment(std::shared_ptr<TMsgFile> file, int index, int codePage)
        : FFile(std::move(file)), FIndex(index), FCodePage(codePage)
    {
    }
    QString DisplayName() override
    {
        return Guarded([&] {
            const TMsgAttachment& a = attachment();
            QString name = a.DisplayName(FCodePage);
            // An attached item without a name of its own is called by its subject, read from the
            // nested message storage. The result is still empty when that has no subject either.
            if (name.isEmpty() && a.IsEmbeddedMessage())
                name = TMsgPropertySet(a.Props.Object(0x3701), 24, a.Props.Limit()).String(PidSubject, FCodePage).value_or(QString());
            return name;
        });
    }
    QString GetProperty(const QString& tag) override
    {
        return Guarded([&] { return StringProperty(attachment().Props, tag, FCodePage); });
    }
    void SaveAsFile(const QString& path) override
    {
        Guarded([&] { attachment().SaveAsFile(path, FFile->NameIds()); });
    }

private:
    // QVector::at checks its index only in debug builds; TMsgMailItem::Attachment has already
    // limited it to 0 up to count - 1.
    const TMsgAttachment& attachment() const { return FFile->Message().Attachments.at(FIndex); }
    std::shared_ptr<TMsgFile> FFile;
    int FIndex;
    int FCodePage;
};

class TMsgMailItem : public IOutlookMailItem {
public:
    TMsgMailItem(std::shared_ptr<TMsgFile> file, int ansiCodePage)
        : FFile(std::move(file)), FCodePage(FFile->Message().CodePage(ansiCodePage)), FFallback(ansiCodePage)
    {
    }

    QString GetProperty(const QString& tag) override
    {
        return Guarded([&] {
            quint16 id = 0, type = 0;
            // A malformed tag leaves this false and falls through to StringProperty, which reports
            // it.
            const bool text = ParsePropertyTag(tag, &id, &type) && (type == PtUnicode || type == PtString8);
            if (text && id == PidSenderEmail) return smtpAnswer(tag, PidSenderEmail, PidSenderAddrType, PidSenderSmtp, PidSentRepresentingEmail);
            // The 0 means there is no second property to try for the receiver.
            if (text && id == PidReceivedByEmail) return smtpAnswer(tag, PidReceivedByEmail, PidReceivedByAddrType, PidReceivedBySmtp, 0);
            return StringProperty(props(), tag, FCodePage);
        });
    }
    QDateTime ReceivedTime() override
    {
        return Guarded([&] {
            // The first time present wins, in this order: an item without a delivery time answers
            // with its submit time, then with its creation time. The stored values are UTC and
            // callers get local time.
            for (quint16 id : {PidDeliveryTime, PidSubmitTime, PidCreationTime})
                if (auto t = props().Time(id)) return t->toLocalTime();
            throw TOutlookMissingProperty(QStringLiteral("受信日時がありません"));
        });
    }
    QString Subject() override
    {
        return Guarded([&] { return props().String(PidSubject, FCodePage).value_or(QString()); });
    }
    QString Body() override
    {
        return Guarded([&] { return FFile->Message().Body(FFallback); });
    }
    QString HtmlBody() override
    {
        return Guarded([&] { return FFile->Message().HtmlBody(FFallback); });
    }
    int AttachmentCount() override { return int(FFile->Message().Attachments.size()); }
    std::unique_ptr<IOutlookAttachment> Attachment(int index) override
    {
        // Callers count from 1 and the vector from 0: with three attachments, 1 to 3 become 0 to
        // 2, while 0 and 4 fail here.
        if (index < 1 || index > AttachmentCount())
            throw TOutlookError(QStringLiteral("添付ファイルの番号が範囲外です: %1").arg(index));
        return std::make_unique<TMsgOutlookAttachment>(FFile, index - 1, FCodePage);
    }

    void AddRecipient(const QString&) override { throw TOutlookError(TMsgOutlook::NoSendingText()); }
    void SetSubject(const QString&) override { throw TOutlookError(TMsgOutlook::NoSendingText()); }
    void SetBody(const QString&) override { throw TOutlookError(TMsgOutlook::NoSendingText()); }
    void SetSendUsingAccount(IOutlookAccount&) override { throw TOutlookError(TMsgOutlook::NoSendingText()); }
    void AddAttachment(const QString&) override { throw TOutlookError(TMsgOutlook::NoSendingText()); }
    void Send() override { throw TOutlookError(TMsgOutlook::NoSendingText()); }

private:
    const TMsgPropertySet& props() const { return FFile->Message().Props; }

    // An Exchange address is answered with the SMTP address the item keeps
    // beside it, so callers see the address a reply would go to.
    QString smtpAnswer(const QString& tag, quint16 emailId, quint16 typeId, quint16 smtpId, quint16 fallbackId)
    {
        // Kept optional because absent and empty differ below: only an absent address tries
        // fallbackId, and only an absent one can end as a missing property.
        const std::optional<QString> email = props().String(emailId, FCodePage);
        const QString type = props().String(typeId, FCodePage).value_or(QString());
        if (email && !email->isEmpty() && !IsExchangeAddress(*email, type)) return *email;
        const QString smtp = props().String(smtpId, FCodePage).value_or(QString());
        if (!smtp.isEmpty()) return smtp;
        // Sent on one's own behalf: the represented sender is the sender.
        if (emailId == PidSenderEmail && email &&
            props().String(PidSentRepresentingEmail, FCodePage).value_or(QString()).compare(*email, Qt::CaseInsensitive) == 0) {
            const QString represented = props().String(PidSentRepresentingSmtp, FCodePage).value_or(QString());
            if (!represented.isEmpty()) return represented;
        }
        // No address type is read for the fallback property, so only the "/O=" prefix can rule it
        // out.
        if (!email && fallbackId) {
            const QString other = props().String(fallbackId, FCodePage).value_or(QString());
            if (!other.isEmpty() && !IsExchangeAddress(other, QString())) return other;
        }
        // Nothing better was found, so the stored value is returned as it is, even an Exchange
        // address or an empty string.
        if (email) return *email;
        throw TOutlookMissingProperty(MissingText(tag));
    }

    // Must stay declared before FCodePage: members are initialised in declaration order, and the
    // constructor computes FCodePage from FFile.
    std::shared_ptr<TMsgFile> FFile;
    int FCodePage;
    // The caller's page, kept beside the resolved one because Body and HtmlBody take a fallback
    // and not the item's own page.
    int FFallback;
};

class TMsgNamespace : public IOutlookNamespace {
public:
    explicit TMsgNamespace(int codePage) : FCodePage(codePage) {}
    std::unique_ptr<IOutlookMailItem> OpenSharedItem(const QString& msgPath) override
    {
        // The type check reads the class stream, which may be the first
        // damaged one: it fails the open like any other damage.
        return Guarded([&]() -> std::unique_ptr<IOutlookMailItem> {
            std::shared_ptr<TMsgFile> file = TMsgFile::Open(msgPath);
            if (!file->IsMailItem())
                throw TOutlookError(QStringLiteral("メールのアイテムではありません（%1）").arg(file->MessageClass()));
            return std::make_unique<TMsgMailItem>(std::move(file), FCodePage);
        });
    }

private:
    int FCodePage;
};

class TMsgApplication : public IOutlookApplication {
public:
    explicit TMsgApplication(int codePage) : FCodePage(codePage) {}
    std::unique_ptr<IOutlookNamespace> GetNameSpace(const QString& name) override
    {
        if (name.compare(QLatin1String("MAPI"), Qt::CaseInsensitive) != 0)
            throw TOutlookError(QStringLiteral("名前空間がありません: ") + name);
        return std::make_unique<TMsgNamespace>(FCodePage);
    }
    std::unique_ptr<IOutlookMailItem> CreateItem(int) override { throw TOutlookError(TMsgOutlook::NoSendingText()); }
    std::unique_ptr<IOutlookAccount> Account(const QString&) override { throw TOutlookError(TMsgOutlook::NoSendingText()); }

private:
    int FCodePage;
};
} // namespace

QString TMsgOutlook::NoSendingText() { return TNoOutlook::UnavailableText(); }

// Throwing here is what sends TOutlookReader::read on to Create().
std::unique_ptr<IOutlookApplication> TMsgOutlook::AttachRunning() { throw TOutlookError(TNoOutlook::UnavailableText()); }

std::unique_ptr<IOutlookApplication> TMsgOutlook::Create() { return std::make_unique<TMsgApplication>(FAnsiCodePage); }

bool ParsePropertyTag(const QString& tag, quint16* id, quint16* type)
{
    // Ten characters are "0x" and eight hex digits, so the value fits 32 bits: "0x0c1f001f" splits
    // into id 0x0C1F and type 0x001F.
    if (tag.size() != 10 || !tag.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) return false;
    bool ok = false;
    const uint value = tag.mid(2).toUInt(&ok, 16);
    // On failure id and type are left untouched, so callers set them beforehand.
    if (!ok) return false;
    *id = quint16(value >> 16);
    *type = quint16(value & 0xFFFF);
    return true;
}
