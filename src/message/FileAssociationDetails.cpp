/*
 * Collects file extensions and looks up an icon and a short description for each. The two result
 * lists run parallel to the extensions, duplicates included, and are filled only by the lookup,
 * which must follow the adding.
 */
#include "FileAssociationDetails.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

TFileAssociationDetails::TFileAssociationDetails(int dpi) : FIconSize(IconSizeForDpi(dpi)) {}

int TFileAssociationDetails::IconSizeForDpi(int dpi)
{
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
    // A file without an extension adds no entry, so positions here can differ from the caller's
    // file list.
    if (extension.trimmed().isEmpty()) return;
    FExtensions << extension.toUpper();
}

void TFileAssociationDetails::GetFileIconsAndDescriptions()
{
    static const QMimeDatabase mimeDb;
    static const QFileIconProvider provider;
    // Cleared first, so a repeated call rebuilds the lists instead of appending.
    FImages.clear();
    FDescriptions.clear();
    for (const QString& ext : FExtensions) {
        // The type of a file that need not exist, judged by its name alone.
        const QMimeType type = mimeDb.mimeTypeForFile("file" + ext.toLower(), QMimeDatabase::MatchExtension);
        FDescriptions << type.comment().left(80);
        QIcon icon = QIcon::fromTheme(type.iconName());
        // Falls back from the exact icon to the generic one, then to a plain file icon.
        if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
        if (icon.isNull()) icon = provider.icon(QFileIconProvider::File);
        FImages << icon;
    }
}
