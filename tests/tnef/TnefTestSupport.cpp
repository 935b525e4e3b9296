/*
 * Builds TNEF byte streams in memory, runs the attachment parser on them and reads back the
 * results. TStream appends attribute frames to a header, and the property list that TProps
 * collects can serve as an attachment's last attribute. ParseInto turns a TTnefError into text, so
 * a test can compare the message and then the bytes in the folder.
 */
#include "TnefTestSupport.h"

#include "tnef/TnefAttachmentParser.h"
#include "tnef/internal/TnefAttributeConsts.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

namespace tneftest {

QByteArray Le16(std::uint16_t v)
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char(v >> 8);
    return b;
}

QByteArray Le32(std::uint32_t v)
{
    // Low half first: 0x223E9F78 is stored as 78 9F 3E 22.
    return Le16(std::uint16_t(v & 0xFFFF)) + Le16(std::uint16_t(v >> 16));
}

QByteArray Padded(const QByteArray& bytes)
{
    // The outer % 4 keeps aligned input unchanged: 5 bytes gain 3 zeros, 8 gain none.
    return bytes + QByteArray((4 - bytes.size() % 4) % 4, '\0');
}

QByteArray Utf16(const QString& text)
{
    QByteArray out;
    for (QChar c : text) out += Le16(c.unicode());
    return out;
}

quint16 Checksum(const QByteArray& value)
{
    quint32 sum = 0;
    // Where char is signed, 0xFF would add -1 instead of 255 without the cast.
    for (char c : value) sum += static_cast<unsigned char>(c);
    return quint16(sum);
}

TStream::TStream(std::uint16_t key) : FBytes(Le32(0x223E9F78) + Le16(key)) {}

TStream& TStream::Attr(int level, std::uint32_t rawId, const QByteArray& value, int checksum)
{
    FBytes += char(level);
    FBytes += Le32(rawId) + Le32(std::uint32_t(value.size())) + value;
    // Zero counts as an explicit checksum; only a negative argument asks for the computed one.
    FBytes += Le16(checksum < 0 ? Checksum(value) : std::uint16_t(checksum));
    return *this;
}

TStream& TStream::AttrWithLength(int level, std::uint32_t rawId, std::int32_t length, const QByteArray& value)
{
    FBytes += char(level);
    // No checksum follows the value, so a caller that needs one appends it with Raw.
    FBytes += Le32(rawId) + Le32(std::uint32_t(length)) + value;
    return *this;
}

TStream& TStream::Raw(const QByteArray& bytes)
{
    FBytes += bytes;
    return *this;
}

TStream& TStream::Attachment(const QString& title, const QByteArray& data, const QByteArray& props)
{
    Attr(2, KAttRenderData, QByteArray(14, '\x01'));
    // Null leaves the attribute out, while an empty non-null title still writes one holding a
    // single zero byte.
    if (!title.isNull()) Attr(2, KAttTitle, title.toLatin1() + '\0');
    if (!data.isNull()) Attr(2, KAttData, data);
    if (!props.isNull()) Attr(2, KAttAttachment, props);
    return *this;
}

TProps& TProps::Var(std::uint16_t type, std::uint16_t id, const QByteArray& value)
{
    // The length field holds the unpadded size: 5 bytes give count 1, length 5, then 8 bytes.
    return RawProp(type, id, Le32(1) + Le32(std::uint32_t(value.size())) + Padded(value));
}

TProps& TProps::Fixed(std::uint16_t type, std::uint16_t id, const QByteArray& value)
{
    return RawProp(type, id, value);
}

TProps& TProps::RawProp(std::uint16_t type, std::uint16_t id, const QByteArray& rest)
{
    // Bytes() writes this count ahead of the body, so every append must pass through here.
    ++FCount;
    FBody += Le16(type) + Le16(id) + rest;
    return *this;
}

QByteArray NameProps(const QString& shortName, const QString& longName)
{
    TProps props;
    if (!shortName.isEmpty()) props.String8(KPidAttachFilename, shortName.toLatin1());
    if (!longName.isEmpty()) props.String8(KPidAttachLongFilename, longName.toLatin1());
    return props.Bytes();
}

QMap<QString, QByteArray> FolderFiles(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden and System keep dot files and the like from escaping a comparison.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        files.insert(name, ReadFile(QDir(folder).filePath(name)));
    return files;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

QString ErrorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const TTnefError& e) {
        // Other exception types pass through to the test.
        return QString::fromStdString(e.what());
    }
    return QString();
}

QString ParseInto(const QByteArray& stream, const QString& folder, int defaultCodePage)
{
    QBuffer buffer;
    // QBuffer ignores setData once open, so the bytes go in first.
    buffer.setData(stream);
    buffer.open(QIODevice::ReadOnly);
    return ErrorOf([&] { TTnefAttachmentParser(defaultCodePage).Parse(&buffer, folder); });
}

namespace {
// QProcess (the corpus and command-line tests) wants an application object.
class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QCoreApplication keeps references to argc and argv, so they must outlive this call.
        static int argc = 1;
        static char name[] = "test_tnef";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) FApp = new QCoreApplication(argc, argv);
    }
    // FApp stays null when an application already existed, and that one is left alone.
    void TearDown() override { delete FApp; }

private:
    QCoreApplication* FApp = nullptr;
};
// Registered during static initialization; googletest owns and deletes the object.
[[maybe_unused]] ::testing::Environment* const KQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment);
} // namespace

} // namespace tneftest
