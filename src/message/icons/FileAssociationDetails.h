#pragma once
// The icon store of an attachment list: one icon and type name per
// registered extension, in registration order, so the entry at position k of
// a list uses icon k.
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

class TFileAssociationDetails {
public:
    // Icon size from the screen's dots per inch: 24, 32 or 48 pixels.
    explicit TFileAssociationDetails(int dpi = 96);

    static int IconSizeForDpi(int dpi);
    // The icon for types the icon theme has nothing for (the window gives its
    // style's file icon).
    static void SetFallbackIcon(const QIcon& icon);
    int iconSize() const { return FIconSize; }

    const QList<QIcon>& Images() const { return FImages; }
    const QStringList& Extensions() const { return FExtensions; }
    const QStringList& Descriptions() const { return FDescriptions; }

    // Registers the extension of a file name (".dat" for none is up to the caller).
    void AddFile(const QString& fileName);
    // Upper-cases and appends; empty or blank extensions are not registered.
    void AddExtension(const QString& extension);
    // Forgets the extensions; icons and descriptions stay until the next rebuild.
    void Clear() { FExtensions.clear(); }
    // Rebuilds Images and Descriptions from Extensions: the MIME database's
    // type name and the icon theme's icon for each.
    void GetFileIconsAndDescriptions();

private:
    int FIconSize;
    QList<QIcon> FImages;
    QStringList FExtensions;
    QStringList FDescriptions;
};
