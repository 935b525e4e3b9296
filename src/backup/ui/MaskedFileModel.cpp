#include "backup/ui/MaskedFileModel.h"

#include "backup/BackupSelection.h"

#include <QFileSystemModel>

QFileSystemModel* TMaskedFileModel::files() const { return static_cast<QFileSystemModel*>(sourceModel()); }

void TMaskedFileModel::fill(const QString& folder, bool shown, bool masked, const QStringList& mask)
{
    FFolder = folder;
    FShown = shown;
    FMasked = masked;
    FMask = mask;
    invalidateFilter();
}

// Folders first, then by name, letter case aside: the model's own sort
// comes later than its rows, and a selection must not see them unsorted.
bool TMaskedFileModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const bool leftDir = files()->isDir(left), rightDir = files()->isDir(right);
    if (leftDir != rightDir) return leftDir;
    const QString a = files()->fileName(left), b = files()->fileName(right);
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

bool TMaskedFileModel::filterAcceptsRow(int row, const QModelIndex& parent) const
{
    if (files()->filePath(parent) != FFolder) return true;
    if (!FShown) return false;
    const QModelIndex index = files()->index(row, 0, parent);
    if (!FMasked || files()->isDir(index)) return true;
    return MaskMatches(files()->fileName(index), FMask);
}
