#pragma once
// The file list's model: the folder's entries, less those the mask keeps
// out, or none at all while the list is closed. Only the current folder's
// entries are filtered; its ancestors must stay for the view's root.
#include <QSortFilterProxyModel>
#include <QStringList>

class QFileSystemModel;

class TMaskedFileModel : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    QFileSystemModel* files() const;

    void fill(const QString& folder, bool shown, bool masked, const QStringList& mask);
    bool shown() const { return FShown; }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    QString FFolder;
    bool FShown = false;
    bool FMasked = false;
    QStringList FMask;
};
