#include "tnef/TnefAttachmentParser.h"

#include "core/FileNames.h"

#include "tnef/internal/TnefAttribute.h"
#include "tnef/internal/TnefProperty.h"
#include "tnef/TnefPropertyReader.h"
#include "tnef/TnefReader.h"

#include <QFile>
#include <QFileInfo>

namespace {
// A symbolic link counts as taken even when it dangles: writing through it
// could land outside the folder. A plain folder of that name does not count.
bool FileExistsAt(const QString& path)
{
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.isSymLink() || (info.exists() && !info.isDir());
}

int LastDelimiter(const QString& name, const QString& delimiters)
{
    for (int i = name.size() - 1; i >= 0; --i)
        if (delimiters.contains(name.at(i))) return i;
    return -1;
}

// Creates (or truncates) the file and hands it to copy; closed on return,
// also when copy throws, keeping the bytes written so far.
template <typename Copy>
void WriteFile(const QString& path, Copy copy)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw TTnefError(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    copy(&file);
    if (!file.flush()) throw TTnefError(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
}

QString NumberKey(const QString& stem, const QString& extension) { return stem + QChar(0) + extension; }
} // namespace

QString TnefFileLimitText(int maxFiles)
{
    return QStringLiteral("TNEF添付ファイルのファイル数が上限（%1個）を超えました。%1個までを書き出し、残りは書き出していません")
        .arg(maxFiles);
}

TAttachmentInfo::TAttachmentInfo(const QString& ABaseFolder) : FBaseFolder(ABaseFolder)
{
    Clear();
}

void TAttachmentInfo::Clear()
{
    FSaveToFileName.clear();
    FLongFileName.clear();
    FFileName.clear();
    FTitle.clear();
    FNamesComplete = false;
    FSaveComplete = false;
}

QString TAttachmentInfo::LastPathComponent(const QString& name)
{
    const QString last = CleanFileName(name.mid(LastDelimiter(name, QStringLiteral("\\/:")) + 1));
    if (last == QLatin1String(".") || last == QLatin1String("..")) return QString();
    return last;
}

QString TAttachmentInfo::FileNameWithoutExtension() const
{
    const QString name = LastPathComponent(FFileName);
    const int i = LastDelimiter(name, QStringLiteral(".\\:"));
    if (i > 0 && name.at(i) == u'.') return name.left(i);
    return name;
}

QString TAttachmentInfo::FileNameExtension() const
{
    const QString name = LastPathComponent(FFileName);
    const int i = LastDelimiter(name, QStringLiteral(".\\:"));
    if (i >= 0 && name.at(i) == u'.') return name.mid(i);
    return QString();
}

QString TAttachmentInfo::MakeUniquePath(const QString& name)
{
    QString candidate = FBaseFolder + LastPathComponent(name);
    if (!FileExistsAt(candidate)) return candidate;
    // Numbered candidates follow the record's short name, not the name asked for.
    const QString stem = FileNameWithoutExtension();
    const QString extension = FileNameExtension();
    // Numbers below the remembered one are taken (or were when passed), so
    // the first free number is the same as counting from 1 would give.
    qint64& next = FNextNumber[NumberKey(stem, extension)];
    for (qint64 n = qMax<qint64>(next, 1);; ++n) {
        candidate = FBaseFolder + stem + QString::number(n) + extension;
        if (!FileExistsAt(candidate)) {
            next = n;
            return candidate;
        }
    }
}

void TAttachmentInfo::ForgetTakenPath(const QString& path)
{
    if (!path.startsWith(FBaseFolder) || FNextNumber.isEmpty()) return;
    // The emptied name may be stem + number + extension for any split of it:
    // the extension is empty or starts at a dot, the number is the digits
    // before it (no leading zero). Each split that is a remembered stem and
    // extension may give its number again.
    const QString name = path.mid(FBaseFolder.size());
    for (qsizetype dot = name.size(); dot >= 0; --dot) {
        if (dot < name.size() && name.at(dot) != u'.') continue;
        const QString extension = name.mid(dot);
        qsizetype digits = dot;
        while (digits > 0 && name.at(digits - 1).isDigit() && name.at(digits - 1).unicode() < 128) --digits;
        for (qsizetype start = digits; start < dot; ++start) {
            if (name.at(start) == u'0') continue;
            bool ok = false;
            const qint64 n = name.mid(start, dot - start).toLongLong(&ok);
            if (!ok) continue;
            const auto it = FNextNumber.find(NumberKey(name.left(start), extension));
            if (it != FNextNumber.end() && n < it.value()) it.value() = n;
        }
    }
}

QString TAttachmentInfo::GenerateSaveToFileName(const QString& AFileName)
{
    FSaveToFileName = MakeUniquePath(AFileName);
    FSaveComplete = false;
    return FSaveToFileName;
}

QString TAttachmentInfo::GetRenameTarget() const
{
    if (const QString name = LastPathComponent(FLongFileName); !name.isEmpty()) return name;
    if (const QString name = LastPathComponent(FFileName); !name.isEmpty()) return name;
    if (const QString name = LastPathComponent(FTitle); !name.isEmpty()) return name + QStringLiteral(".dat");
    return QString();
}

void TAttachmentInfo::RenameSavedAttachment()
{
    if (!FileExistsAt(FSaveToFileName)) return;
    const QString target = GetRenameTarget();
    // A failed rename is not an error: the file keeps its temporary name.
    if (!target.isEmpty() && QFile::rename(FSaveToFileName, MakeUniquePath(target))) ForgetTakenPath(FSaveToFileName);
    Clear();
}

TTnefAttachmentParser::TTnefAttachmentParser(int defaultCodePage, int maxFiles) : FDefaultCodePage(defaultCodePage)
{
    SetMaxFiles(maxFiles);
}

TTnefAttachmentParser::TTnefAttachmentParser() : FDefaultCodePage(SystemAnsiCodePage()) {}

void TTnefAttachmentParser::Parse(QIODevice* ASource, const QString& ADestinationFolder)
{
    TAttachmentInfo info(ADestinationFolder);
    TTnefReader reader(ASource, FDefaultCodePage);
    try {
        ParseAttributes(reader, info);
    } catch (...) {
        // Damage after an attachment was read completely (trailing bytes,
        // a later broken attribute, the file cap) still names it, as the
        // end of the stream would; one cut off in its names keeps its
        // temporary name.
        if (info.ReadCompletely()) info.RenameSavedAttachment();
        throw;
    }
    info.RenameSavedAttachment();
}

void TTnefAttachmentParser::ParseAttributes(TTnefReader& reader, TAttachmentInfo& info)
{
    int written = 0;
    // Every file the stream makes counts; a crafted stream cannot fill the disk
    // with empty files or keep the window busy for minutes.
    auto save = [&](const QString& name, auto copy) {
        if (written >= FMaxFiles) throw TTnefError(TnefFileLimitText(FMaxFiles).toStdString());
        ++written;
        WriteFile(info.GenerateSaveToFileName(name), copy);
        info.SetSaveComplete();
    };

    while (reader.NextAttribute()) {
        if (reader.AttributeLevel() == TTnefAttributeLevel::alMessage) {
            if (reader.AttributeTag() != TTnefAttributeTag::agMapiProperties) continue;
            TMapiPropertiesAttribute attribute(&reader);
            attribute.Load();
            TTnefPropertyReader* properties = attribute.PropertyReader();
            while (properties->NextProperty()) {
                const TTnefPropertyTag* tag = properties->PropertyTag();
                QString name;
                switch (tag->Id()) {
                case TTnefPropertyId::piBody: name = QStringLiteral("Body.txt"); break;
                case TTnefPropertyId::piBodyHtml: name = QStringLiteral("Body.html"); break;
                case TTnefPropertyId::piRtfCompressed: name = QStringLiteral("RtfCompressed.dat"); break;
                default: continue;
                }
                const TTnefPropertyType type = tag->PropertyType();
                if (type != TTnefPropertyType::ptString8 && type != TTnefPropertyType::ptUnicode
                    && type != TTnefPropertyType::ptBinary)
                    throw TTnefError("Invalid tnef format for the message body");
                save(name, [&](QIODevice* file) {
                    if (tag->Id() == TTnefPropertyId::piRtfCompressed)
                        TMapiRtfCompressedProperty(properties, file).Load();
                    else
                        TAttachStreamProperty(properties, file).Load();
                });
            }
            continue;
        }

        switch (reader.AttributeTag()) {
        case TTnefAttributeTag::agAttachRenderData:
            // Opens each attachment: the previous one gets its name now.
            info.RenameSavedAttachment();
            break;
        case TTnefAttributeTag::agAttachTitle: {
            TAttachTitleAttribute title(&reader);
            title.Load();
            info.SetTitle(title.Title());
            break;
        }
        case TTnefAttributeTag::agAttachData:
            save(QStringLiteral("Untitled.dat"), [&](QIODevice* file) { TAttachDataAttribute(&reader, file).Load(); });
            break;
        case TTnefAttributeTag::agAttachment: {
            info.SetNamesComplete(false);
            TAttachmentAttribute attribute(&reader);
            attribute.Load();
            TTnefPropertyReader* properties = attribute.PropertyReader();
            while (properties->NextProperty()) {
                switch (properties->PropertyTag()->Id()) {
                case TTnefPropertyId::piAttachFilename: {
                    TAttachStringProperty value(properties);
                    value.Load();
                    info.SetFileName(value.Value());
                    break;
                }
                case TTnefPropertyId::piAttachLongFilename: {
                    TAttachStringProperty value(properties);
                    value.Load();
                    info.SetLongFileName(value.Value());
                    break;
                }
                case TTnefPropertyId::piAttachData:
                    save(QStringLiteral("Untitled.dat"),
                         [&](QIODevice* file) { TAttachDataProperty(properties, file).Load(); });
                    break;
                case TTnefPropertyId::piAttachContentBase:
                case TTnefPropertyId::piAttachContentId:
                case TTnefPropertyId::piAttachContentLocation:
                case TTnefPropertyId::piAttachDisposition:
                case TTnefPropertyId::piAttachMimeTag:
                case TTnefPropertyId::piDisplayName:
                    // Read though not kept: a value of the wrong type is an error.
                    TAttachStringProperty(properties).Load();
                    break;
                default:
                    break;
                }
            }
            info.SetNamesComplete(true);
            break;
        }
        default:
            break;
        }
    }
}
