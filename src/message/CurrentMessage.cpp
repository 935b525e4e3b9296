/*
 * Keeps the message's raw text as one byte buffer with line offsets, and resets what the view
 * displays. Setting a file only stores its handle; the first request for a count or a line reads
 * it and builds the offsets. The reading methods are const yet fill mutable members, so even
 * concurrent readers of one object need outside locking.
 */
#include "message/CurrentMessage.h"

#include "core/WorkingFolders.h"

#include <QFileInfo>
#include <cstring>

void TRawLines::clear()
{
    FFile.reset();
    FBytes.clear();
    FBytes.squeeze();
    FStarts.clear();
    FStarts.shrink_to_fit();
}

void TRawLines::setBytes(QByteArray bytes)
{
    clear();
    FBytes = std::move(bytes);
    const qsizetype n = FBytes.size();
    if (n == 0) return;
    FStarts.push_back(0);
    const char* data = FBytes.constData();
    const char* end = data + n;
    for (const char* p = data; (p = static_cast<const char*>(memchr(p, '\n', end - p))) != nullptr;) {
        ++p;
        // A final newline starts no further line: "a\nb\n" gives the offsets 0 and 2, thus two
        // lines.
        if (p < end) FStarts.push_back(p - data);
    }
}

void TRawLines::setLines(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& l : lines) {
        bytes += l.toUtf8();
        bytes += '\n';
    }
    setBytes(std::move(bytes));
}

void TRawLines::setFile(std::shared_ptr<QFile> file)
{
    clear();
    FFile = std::move(file);
}

void TRawLines::load() const
{
    if (!FFile) return;
    // The handle is moved out first, so later calls return at once. If the seek fails the text is
    // empty and no second read is tried.
    const std::shared_ptr<QFile> file = std::move(FFile);
    FFile.reset();
    QByteArray bytes;
    if (file->seek(0)) bytes = file->readAll();
    const_cast<TRawLines*>(this)->setBytes(std::move(bytes));
}

int TRawLines::count() const
{
    load();
    return static_cast<int>(FStarts.size());
}

QByteArray TRawLines::lineBytes(int index) const
{
    if (index < 0 || index >= count()) return {};
    const qsizetype start = FStarts[static_cast<size_t>(index)];
    qsizetype end = index + 1 < count() ? FStarts[static_cast<size_t>(index) + 1] : FBytes.size();
    // Strips one LF and then one CR, so both line endings work and blank lines come out empty.
    if (end > start && FBytes[end - 1] == '\n') --end;
    if (end > start && FBytes[end - 1] == '\r') --end;
    // Shares FBytes without copying; the result must not outlive the next change to that buffer.
    return QByteArray::fromRawData(FBytes.constData() + start, end - start);
}

QString TRawLines::line(int index) const
{
    return QString::fromUtf8(lineBytes(index));
}

QStringList TRawLines::lines() const
{
    QStringList out;
    out.reserve(count());
    for (int i = 0; i < count(); ++i) out.append(line(i));
    return out;
}

QString TRawLines::text() const
{
    return lines().join(QStringLiteral("\r\n"));
}

void TCurrentMessage::clearDisplayed()
{
    Header.clear();
    TextBody.clear();
    HtmlBody.clear();
    RawLines.clear();
    AttachmentsI.clear();
    AttachmentsII.clear();
    SelectedEntryI = -1;
    TnefFlg = false;
    ++DisplayGeneration;
}

QString FileTypeCode(const QString& path)
{
    const QString ext = QFileInfo(path).suffix();
    if (ext.compare(QLatin1String("eml"), Qt::CaseInsensitive) == 0) return QStringLiteral("1");
    if (ext.compare(QLatin1String("msg"), Qt::CaseInsensitive) == 0) return QStringLiteral("2");
    return QStringLiteral("0");
}

QString MailDatFolder(const QString& workingFolder)
{
    return PathJoin(workingFolder, QStringLiteral("mail_dat"));
}
