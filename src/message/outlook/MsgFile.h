#pragma once
// An Outlook item file (".msg") read as what it is: a compound file (libgsf)
// holding MAPI property streams for the message, its recipients and its
// attachments, with attached items as storages of the same shape.
//
// Everything read is checked against the file: no stream may claim more
// than the file holds, every read is bounded, and a file that is not a
// compound file, is damaged, or holds no message fails with TMsgError.
// Attachment data is never held in memory: it is copied out in chunks.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>
#include <stdexcept>

struct _GsfInfile;
struct _GsfInput;

class TMsgError : public std::runtime_error {
public:
    explicit TMsgError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// MAPI property types used here.
enum : quint16 {
    PtInt32 = 0x0003,
    PtBoolean = 0x000B,
    PtObject = 0x000D,
    PtString8 = 0x001E,
    PtUnicode = 0x001F,
    PtSysTime = 0x0040,
    PtBinary = 0x0102,
};

// Shared ownership of one storage or stream of the compound file.
class TGsfRef {
public:
    TGsfRef() = default;
    explicit TGsfRef(void* adopt);
    TGsfRef(const TGsfRef& o);
    TGsfRef& operator=(const TGsfRef& o);
    ~TGsfRef();
    void* get() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }

private:
    void* FPtr = nullptr;
};

// The properties of one object (message, recipient or attachment): the
// fixed-length values of its property stream and its variable-length
// "__substg1.0_" streams, read when asked for.
class TMsgPropertySet {
public:
    TMsgPropertySet() = default;
    // headerSize: 32 for the top-level message, 24 for an attached one,
    // 8 for a recipient or an attachment. limit: the most any stream may hold.
    TMsgPropertySet(TGsfRef storage, int headerSize, qint64 limit);

    std::optional<qint32> Int32(quint16 id) const;
    std::optional<QDateTime> Time(quint16 id) const;  // UTC
    // A variable-length value of that exact type.
    std::optional<QByteArray> Bytes(quint16 id, quint16 type) const;
    // A string property: Unicode when there, else 8-bit in codePage.
    std::optional<QString> String(quint16 id, int codePage) const;
    // The size of a variable-length stream, without reading it.
    std::optional<qint64> StreamSize(quint16 id, quint16 type) const;
    // The sub-storage of an object-typed property (an attached item).
    TGsfRef Object(quint16 id) const;
    const TGsfRef& Storage() const { return FStorage; }
    qint64 Limit() const { return FLimit; }

private:
    struct TFixed {
        quint32 tag;
        QByteArray value;  // 8 bytes
    };
    const TFixed* fixed(quint16 id, quint16 type) const;
    TGsfRef stream(quint16 id, quint16 type) const;

    TGsfRef FStorage;
    qint64 FLimit = 0;
    QVector<TFixed> FFixed;
};

class TMsgAttachment {
public:
    TMsgPropertySet Props;
    // The item's name for it: display name, else long, else short file name.
    QString DisplayName(int codePage) const;
    bool IsEmbeddedMessage() const;
    // Writes the attachment's content to path: its data exactly, or an
    // attached item as a ".msg" file of its own. Throws TMsgError when it
    // has no data or the file cannot be written.
    void SaveAsFile(const QString& path, const TGsfRef& nameIds) const;
};

class TMsgMessage {
public:
    TMsgPropertySet Props;
    QVector<TMsgPropertySet> Recipients;
    QVector<TMsgAttachment> Attachments;  // in the item's order

    // The code page of the item's 8-bit strings: PR_MESSAGE_CODEPAGE, else
    // the ANSI page of the item's locale, else PR_INTERNET_CPID, else fallback.
    int CodePage(int fallback) const;
    // The HTML body: PR_HTML as binary (in the internet code page) or as a
    // string, else the HTML recovered from an RTF body that encapsulates
    // it; empty otherwise.
    QString HtmlBody(int fallbackCodePage) const;
    // The plain body; empty when the item has none.
    QString Body(int fallbackCodePage) const;
};

class TMsgFile {
public:
    // Reads the item at path; throws TMsgError.
    static std::unique_ptr<TMsgFile> Open(const QString& path);
    // Reads an item held in memory (fuzzing, tests); the bytes are copied.
    static std::unique_ptr<TMsgFile> FromBytes(const QByteArray& bytes);

    TMsgMessage& Message() { return FMessage; }
    // The named-property map at the root, copied into saved attached items.
    const TGsfRef& NameIds() const { return FNameIds; }
    // The message class (PR_MESSAGE_CLASS), empty when absent.
    QString MessageClass() const;
    // False for items that are not mail (contacts, tasks, appointments, notes).
    bool IsMailItem() const;

private:
    static std::unique_ptr<TMsgFile> FromInput(void* input, qint64 size);
    TGsfRef FRoot;
    TGsfRef FNameIds;
    TMsgMessage FMessage;
};

// The ANSI code page Windows uses for a locale id (1041 -> 932); 0 for none.
int AnsiCodePageOfLocale(int lcid);

// Reads the recipients and attachments of a message storage.
TMsgMessage ReadMsgMessage(const TGsfRef& storage, int headerSize, qint64 limit);
