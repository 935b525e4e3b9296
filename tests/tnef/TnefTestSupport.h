#pragma once
// Builders for small TNEF streams, and helpers shared by the tnef tests.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace tneftest {

QByteArray Le16(std::uint16_t v);
QByteArray Le32(std::uint32_t v);
// Bytes padded with zeros to a multiple of 4.
QByteArray Padded(const QByteArray& bytes);
QByteArray Utf16(const QString& text);
quint16 Checksum(const QByteArray& value);

// Raw identifiers of the attributes the tests use.
enum : std::uint32_t {
    KAttTnefVersion = 0x00089006,
    KAttOemCodepage = 0x00069007,
    KAttMapiProps = 0x00069003,
    KAttRenderData = 0x00069002,
    KAttTitle = 0x00018010,
    KAttData = 0x0006800F,
    KAttAttachment = 0x00069005,
    KAttSubject = 0x00018004,
};

// A TNEF stream: the header, then attributes appended in order.
class TStream {
public:
    explicit TStream(std::uint16_t key = 0x1234);
    // An attribute with a correct checksum unless one is given.
    TStream& Attr(int level, std::uint32_t rawId, const QByteArray& value, int checksum = -1);
    // An attribute frame whose length field lies (value bytes as given).
    TStream& AttrWithLength(int level, std::uint32_t rawId, std::int32_t length, const QByteArray& value);
    TStream& Raw(const QByteArray& bytes);
    const QByteArray& Bytes() const { return FBytes; }

    // A typical attachment: render data opens it, then title, data, props.
    TStream& Attachment(const QString& title, const QByteArray& data, const QByteArray& props);

private:
    QByteArray FBytes;
};

// A MAPI property list: count, then the properties as appended.
class TProps {
public:
    // One single value of a length-field type (count 1, length, padded bytes).
    TProps& Var(std::uint16_t type, std::uint16_t id, const QByteArray& value);
    // A fixed-size value, written as given.
    TProps& Fixed(std::uint16_t type, std::uint16_t id, const QByteArray& value);
    TProps& String8(std::uint16_t id, const QByteArray& text) { return Var(0x001E, id, text + '\0'); }
    TProps& Unicode(std::uint16_t id, const QString& text) { return Var(0x001F, id, Utf16(text) + QByteArray(2, '\0')); }
    // Anything, already encoded after the type and identifier.
    TProps& RawProp(std::uint16_t type, std::uint16_t id, const QByteArray& rest);
    QByteArray Bytes() const { return Le32(std::uint32_t(FCount)) + FBody; }

private:
    int FCount = 0;
    QByteArray FBody;
};

// Property identifiers the tests use.
enum : std::uint16_t {
    KPidBody = 0x1000,
    KPidBodyHtml = 0x1013,
    KPidRtfCompressed = 0x1009,
    KPidAttachData = 0x3701,
    KPidAttachFilename = 0x3704,
    KPidAttachLongFilename = 0x3707,
    KPidAttachMimeTag = 0x370E,
};

// Attachment properties naming a file; empty names are left out.
QByteArray NameProps(const QString& shortName, const QString& longName);

// Every file in a folder, by name, with its bytes.
QMap<QString, QByteArray> FolderFiles(const QString& folder);
QByteArray ReadFile(const QString& path);

// The text of the TTnefError that fn throws, or "" when it throws none.
QString ErrorOf(const std::function<void()>& fn);

// Runs Parse on bytes into folder (which must end in '/'); returns the
// error text or "".
QString ParseInto(const QByteArray& stream, const QString& folder, int defaultCodePage = 1252);

} // namespace tneftest
