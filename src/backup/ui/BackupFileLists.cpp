#include "backup/ui/BackupFileLists.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QStringList Items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}
} // namespace

TBackupFileLists::TBackupFileLists(QWidget* parent) : QWidget(parent)
{
    setObjectName("Panel15");
    auto* layout = new QHBoxLayout(this);
    auto column = [&](const QString& caption, QListWidget** list, const char* name) {
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(caption));
        *list = new QListWidget;
        (*list)->setObjectName(name);
        (*list)->setSelectionMode(QAbstractItemView::ExtendedSelection);
        box->addWidget(*list, 1);
        layout->addLayout(box, 1);
        return box;
    };
    QVBoxLayout* beforeBox = column(QStringLiteral("【処理前ファイル・リスト】"), &FBefore, "BeforeList");
    auto* buttons = new QHBoxLayout;
    FDelButton = new QPushButton(QStringLiteral("Del"));
    FDelButton->setObjectName("DelButton");
    FClearButton = new QPushButton(QStringLiteral("Clear"));
    FClearButton->setObjectName("ClearButton");
    buttons->addWidget(FDelButton);
    buttons->addWidget(FClearButton);
    buttons->addStretch();
    beforeBox->addLayout(buttons);
    column(QStringLiteral("【処理後ファイル・リスト】"), &FAfter, "AfterList");
    connect(FDelButton, &QPushButton::clicked, this, &TBackupFileLists::deleteSelected);
    connect(FClearButton, &QPushButton::clicked, this, &TBackupFileLists::clearBefore);

    auto* popup = new QMenu(FBefore);
    FCutAction = popup->addAction(QStringLiteral("切り取り(&T)"));
    FCutAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    popup->addSeparator();
    FDeleteAllAction = popup->addAction(QStringLiteral("すべてを削除(&A)"));
    FDeleteAllAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    for (QAction* a : {FCutAction, FDeleteAllAction}) a->setShortcutContext(Qt::WidgetShortcut);
    FBefore->addActions({FCutAction, FDeleteAllAction});
    // Cut takes the entries only; the run's button stays as it is.
    connect(FCutAction, &QAction::triggered, this, [this] {
        for (QListWidgetItem* item : FBefore->selectedItems()) delete item;
    });
    connect(FDeleteAllAction, &QAction::triggered, this, &TBackupFileLists::clearBefore);
    FBefore->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FBefore, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& at) { popup->popup(FBefore->viewport()->mapToGlobal(at)); });
}

QStringList TBackupFileLists::beforeNames() const { return Items(FBefore); }
QStringList TBackupFileLists::afterNames() const { return Items(FAfter); }
int TBackupFileLists::beforeCount() const { return FBefore->count(); }
int TBackupFileLists::afterCount() const { return FAfter->count(); }

void TBackupFileLists::setBeforeNames(const QStringList& names)
{
    FBefore->clear();
    FBefore->addItems(names);
}

void TBackupFileLists::setAfterNames(const QStringList& names)
{
    FAfter->clear();
    FAfter->addItems(names);
}

void TBackupFileLists::addBefore(const QString& name) { FBefore->addItem(name); }

void TBackupFileLists::clear()
{
    FBefore->clear();
    FAfter->clear();
}

void TBackupFileLists::deleteSelected()
{
    for (QListWidgetItem* item : FBefore->selectedItems()) delete item;
    if (FBefore->count() == 0) emit beforeEmptied();
}

void TBackupFileLists::clearBefore()
{
    emit beforeEmptied();
    FBefore->clear();
}

void TBackupFileLists::setEditable(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{FDelButton, FClearButton}) w->setEnabled(on);
    for (QAction* a : {FCutAction, FDeleteAllAction}) a->setEnabled(on);
}
