#include "tnef/TnefAttachmentParser.h"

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
} // namespace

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
}

QString TAttachmentInfo::LastPathComponent(const QString& name)
{
    const QString last = name.mid(LastDelimiter(name, QStringLiteral("\\/:")) + 1);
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

QString TAttachmentInfo::MakeUniquePath(const QString& name) const
{
    QString candidate = FBaseFolder + LastPathComponent(name);
    if (!FileExistsAt(candidate)) return candidate;
    // Numbered candidates follow the record's short name, not the name asked for.
    const QString stem = FBaseFolder + FileNameWithoutExtension();
    const QString extension = FileNameExtension();
    for (qint64 n = 1;; ++n) {
        candidate = stem + QString::number(n) + extension;
        if (!FileExistsAt(candidate)) return candidate;
    }
}

QString TAttachmentInfo::GenerateSaveToFileName(const QString& AFileName)
{
    FSaveToFileName = MakeUniquePath(AFileName);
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
    if (!target.isEmpty()) QFile::rename(FSaveToFileName, MakeUniquePath(target));
    Clear();
}

TTnefAttachmentParser::TTnefAttachmentParser(int defaultCodePage) : FDefaultCodePage(defaultCodePage) {}

TTnefAttachmentParser::TTnefAttachmentParser() : FDefaultCodePage(TnefDefaultAnsiCodePage()) {}

void TTnefAttachmentParser::Parse(QIODevice* ASource, const QString& ADestinationFolder)
{
    TAttachmentInfo info(ADestinationFolder);
    TTnefReader reader(ASource, FDefaultCodePage);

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
                WriteFile(info.GenerateSaveToFileName(name), [&](QIODevice* file) {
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
            WriteFile(info.GenerateSaveToFileName(QStringLiteral("Untitled.dat")),
                      [&](QIODevice* file) { TAttachDataAttribute(&reader, file).Load(); });
            break;
        case TTnefAttributeTag::agAttachment: {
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
                    WriteFile(info.GenerateSaveToFileName(QStringLiteral("Untitled.dat")),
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
            break;
        }
        default:
            break;
        }
    }
    info.RenameSavedAttachment();
}
