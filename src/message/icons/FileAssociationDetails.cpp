/*
 * Keeps a list of upper-cased extensions and turns it into icons and type names on request.
 * AddFile() and AddExtension() just collect; Images() and Descriptions() follow when
 * GetFileIconsAndDescriptions() is called after them, which rebuilds both lists from the start.
 * The fallback icon is shared by all stores and is null until it is set.
 */
#include "message/icons/FileAssociationDetails.h"

#include <QAbstractFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {
QIcon& FallbackIcon()
{
    static QIcon icon;
    return icon;
}
} // namespace

void TFileAssociationDetails::SetFallbackIcon(const QIcon& icon) { FallbackIcon() = icon; }

TFileAssociationDetails::TFileAssociationDetails(int dpi) : FIconSize(IconSizeForDpi(dpi)) {}

int TFileAssociationDetails::IconSizeForDpi(int dpi)
{
    // 120 dpi still gives 24 pixels, 144 gives 32 and 192 gives 48.
    if (dpi <= 120) return 24;
    if (dpi < 192) return 32;
    return 48;
}

void TFileAssociationDetails::AddFile(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    AddExtension(suffix.isEmpty() ? QString() : "." + suffix);
}

void TFileAssociationDetails::AddExtension(const QString& extension)
{
    // A skipped extension takes no position, so the icons registered after it move up by one
    // against the entries of the list.
    if (extension.trimmed().isEmpty()) return;
    FExtensions << extension.toUpper();
}

void TFileAssociationDetails::GetFileIconsAndDescriptions()
{
    static const QMimeDatabase mimeDb;
    static const QAbstractFileIconProvider provider;
    FImages.clear();
    FDescriptions.clear();
    for (const QString& ext : FExtensions) {
        // The type of a file that need not exist, judged by its name alone.
        const QMimeType type = mimeDb.mimeTypeForFile("file" + ext.toLower(), QMimeDatabase::MatchExtension);
        FDescriptions << type.comment().left(80);
        QIcon icon = QIcon::fromTheme(type.iconName());
        // From the exact type to the general one: theme icon, generic theme icon, the platform's
        // file icon, then the shared fallback. One icon is appended even if all are null, which
        // keeps the positions aligned.
        if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
        if (icon.isNull()) icon = provider.icon(QAbstractFileIconProvider::File);
        if (icon.isNull()) icon = FallbackIcon();
        FImages << icon;
    }
}
