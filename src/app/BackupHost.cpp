/*
 * Makes two empty hosts, fills both from one backup page, then lends that page the lock it keeps.
 */
#include "app/BackupHost.h"

#include "backup/BackupRun.h"
#include "backup/ui/BackupPage.h"

#include <QVBoxLayout>
#include <QWidget>

TBackupHost::TBackupHost(QObject* parent) : QObject(parent)
{
    // Neither host has a parent here, and the destructor deletes neither: whoever places them
    // takes ownership.
    FFiles = new QWidget;
    FFiles->setObjectName("Panel15Host");
    new QVBoxLayout(FFiles);
    FFiles->layout()->setContentsMargins(0, 0, 0, 0);
    FPageHost = new QWidget;
    new QVBoxLayout(FPageHost);
    FPageHost->layout()->setContentsMargins(0, 0, 0, 0);
}

TBackupHost::~TBackupHost() = default;

void TBackupHost::place(TBackupPage* page)
{
    FPage = page;
    FPageHost->layout()->addWidget(page);
    FFiles->layout()->addWidget(page->fileLists());
}

// Needs place() first, as FPage is null until then.
void TBackupHost::setLiveDatabase(std::unique_ptr<ILiveDatabase> lock)
{
    FLock = std::move(lock);
    FPage->setLiveDatabase(FLock.get());
}
