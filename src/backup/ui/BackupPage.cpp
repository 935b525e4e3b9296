#include "backup/ui/BackupPage.h"

#include "backup/BackupJob.h"
#include "backup/BackupSelection.h"
#include "backup/ui/BackupConnectionCheck.h"
#include "backup/ui/BackupFileLists.h"
#include "backup/ui/BackupFolderBrowser.h"
#include "backup/ui/BackupMaskControls.h"
#include "backup/ui/BackupNamingControls.h"
#include "backup/ui/BackupRunControls.h"
#include "core/Dialogs.h"
#include "core/SettingsFields.h"
#include "core/WorkingFolders.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

TBackupPage::TBackupPage(TSettingsFields& settings, Dialogs& dialogs, const TBackupWiring& wiring, QWidget* parent)
    : QWidget(parent), FSettings(settings), FDialogs(dialogs), FWiring(wiring)
{
    setObjectName("BackupPage");
    FLists = new TBackupFileLists;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // The controls scroll when the page is lower than they need: the page
    // asks the window for no height of its own, so showing it never makes
    // the window grow.
    FLeftPanel = new QScrollArea(this);
    FLeftPanel->setObjectName("BackupLeftPanel");
    FLeftPanel->setWidgetResizable(true);
    FLeftPanel->setFrameShape(QFrame::NoFrame);
    FLeftPanel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* controls = new QWidget(FLeftPanel);
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    FNaming = new TBackupNamingControls(settings, dialogs, [this] { return FLists->afterCount() > 0; }, controls);
    FRun = new TBackupRunControls(settings, dialogs, wiring.FileSetA, wiring.FileSetS, controls);
    FCheck = new TBackupConnectionCheck(settings, dialogs, wiring.checkConnection, controls);
    FMask = new TBackupMaskControls(settings, dialogs, controls);
    column->addWidget(FNaming);
    column->addWidget(FRun);
    column->addWidget(FCheck);
    column->addWidget(FMask, 1);
    FLeftPanel->setWidget(controls);
    FLeftPanel->setMinimumWidth(controls->sizeHint().width() + FLeftPanel->verticalScrollBar()->sizeHint().width());
    FBrowser = new TBackupFolderBrowser(settings, dialogs, wiring.ListOnOff, this);
    layout->addWidget(FLeftPanel);
    layout->addWidget(FBrowser, 1);
    FLeftPanel->viewport()->installEventFilter(this);

    connect(FLists, &TBackupFileLists::beforeEmptied, this, [this] { FRun->enableRun(false); });
    connect(FRun, &TBackupRunControls::runClicked, this, &TBackupPage::RunCopy);
    connect(FRun, &TBackupRunControls::stopClicked, this, &TBackupPage::StopCopy);
    connect(FRun, &TBackupRunControls::finishClicked, this, &TBackupPage::Finish);
    connect(FMask, &TBackupMaskControls::maskChanged, this, &TBackupPage::ShowMask);
    connect(FBrowser, &TBackupFolderBrowser::filesChanged, this, &TBackupPage::UpdateSelectionCommands);
    connect(FBrowser, &TBackupFolderBrowser::fileDoubleClicked, this, [this] {
        if (FWiring.FileSetS && FWiring.FileSetS->isEnabled()) FileSetS(true);
    });
    UpdateSelectionCommands();
}

TBackupPage::~TBackupPage()
{
    delete FJob;  // stops it after the file being copied
}

QWidget* TBackupPage::fileLists() const { return FLists; }

void TBackupPage::Status(int panel, const QString& text)
{
    if (FWiring.setStatus) FWiring.setStatus(panel, text);
}

void TBackupPage::ShowMask() { FBrowser->setMask(FMask->masked(), FMask->lines()); }

// ------------------------------------------------------------- the parts

QString TBackupPage::rootFolder() const { return FBrowser->rootFolder(); }
void TBackupPage::setRootFolder(const QString& folder) { FBrowser->setRootFolder(folder); }
QString TBackupPage::currentFolder() const { return FBrowser->currentFolder(); }
void TBackupPage::setCurrentFolder(const QString& folder) { FBrowser->setCurrentFolder(folder); }
void TBackupPage::setViewStyle(int style) { FBrowser->setViewStyle(style); }
int TBackupPage::viewStyle() const { return FBrowser->viewStyle(); }
QStringList TBackupPage::shownNames() const { return FBrowser->shownNames(); }
bool TBackupPage::fileListHasItems() const { return FBrowser->fileListHasItems(); }
bool TBackupPage::selectShown(const QString& name) { return FBrowser->selectShown(name); }
QStringList TBackupPage::beforeNames() const { return FLists->beforeNames(); }
QStringList TBackupPage::afterNames() const { return FLists->afterNames(); }
TBackupNaming TBackupPage::naming() const { return FNaming->naming(); }
void TBackupPage::DeleteSelected() { FLists->deleteSelected(); }
void TBackupPage::ClearBefore() { FLists->clearBefore(); }
void TBackupPage::ListOnOff() { FBrowser->listOnOff(); }

void TBackupPage::UpdateSelectionCommands()
{
    // Nothing is chosen while a run has the lists or its names are listed.
    const bool selectable = FBrowser->fileListHasItems() && FLists->afterCount() == 0 && !FJob;
    if (FWiring.FileSetA) FWiring.FileSetA->setEnabled(selectable);
    if (FWiring.FileSetS) FWiring.FileSetS->setEnabled(selectable);
}

void TBackupPage::PlaceMaskBox()
{
    // Shown only while the panel is at least 348 × DPI / 96 high. The
    // panel's height is the page's; nothing here sets a size.
    FMask->setBoxShown(FLeftPanel->viewport()->height() >= 348 * logicalDpiY() / 96);
}

bool TBackupPage::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The window closes only after the file being copied: the run uses the
    // store, which goes with the window.
    if (watched == window() && type == QEvent::Close && FJob) FJob->finishNow();
    if (watched == FLeftPanel->viewport() && type == QEvent::Resize) PlaceMaskBox();
    return QWidget::eventFilter(watched, event);
}

// -------------------------------------------------------- the commands

void TBackupPage::FileSetS(bool byDoubleClick)
{
    if (!FBrowser->fileListHasItems()) return;
    const QString path = FBrowser->selectedFilePath();
    if (path.isEmpty()) return;
    Status(0, QString());
    Status(2, QString());
    QStringList before = FLists->beforeNames();
    const TSingleSelection s = SelectSingleFile(before, path);
    if (!s.message.isEmpty()) FDialogs.information(s.message);
    if (!s.status.isEmpty()) Status(2, byDoubleClick ? s.status + QStringLiteral(" ( ") + path.trimmed() + QStringLiteral(" )") : s.status);
    if (!s.added) return;
    FLists->addBefore(before.last());
    FRun->enableRun(true);
}

void TBackupPage::FileSetA()
{
    FLists->clear();
    QStringList before;
    SelectAllFiles(before, FBrowser->shownFilePaths());
    FLists->setBeforeNames(before);
    if (!before.isEmpty()) FRun->enableRun(true);
    else FDialogs.information(kNoSelectableText);
    UpdateSelectionCommands();
}

void TBackupPage::RunCopy()
{
    if (FJob) return;
    // No destination is no folder to copy into (not the program's own).
    const QString dest = FRun->destinationText().trimmed().isEmpty() ? QString() : FSettings.Backup_HolderPath;
    if (dest.trimmed().isEmpty()) {
        FDialogs.information(QStringLiteral("バックアップ先のフォルダーを指定してください"));
        return;
    }
    const QStringList before = FLists->beforeNames();
    QList<TBackupSource> sources;
    for (const QString& entry : before) sources.append({PathJoin(FBrowser->currentFolder(), entry.trimmed()), entry});
    if (FLive) FLive->prepare();
    QList<TBackupResult> plan = PlanBackup(sources, dest, FNaming->naming(), FLive);
    AskOverwrites(plan, [this](const QString&) {
        return FDialogs.question(QStringLiteral("同一ファイルが存在します、上書きしますか？"), Dialogs::Answer::No) ==
               Dialogs::Answer::Yes;
    });
    FJob = new TBackupJob(std::move(plan), before, FLists->afterNames(), FLive, this);
    connect(FJob, &TBackupJob::progressed, this, [this](int index, const TBackupResult& r) {
        ShowRunLists();
        // A missing source passes its position without a progress text.
        if (r.outcome != TBackupOutcome::Missing) Status(2, ProgressText(index + 1, FJob->count()));
    });
    connect(FJob, &TBackupJob::finished, this, &TBackupPage::CopyFinished);
    SetCopying(true);
    FJob->start();
}

void TBackupPage::ShowRunLists()
{
    FLists->setBeforeNames(FJob->before());
    FLists->setAfterNames(FJob->after());
}

void TBackupPage::StopCopy()
{
    if (!FJob) return;
    FJob->stop();
    FRun->enableStop(false);
}

void TBackupPage::CopyFinished()
{
    if (!FJob) return;
    // Every progress of the run has been shown before this.
    const QString summary = FJob->summary();
    FJob->deleteLater();
    FJob = nullptr;
    SetCopying(false);
    // The status bar keeps the last position's text, and says why a copy failed.
    Status(2, summary);
    FBrowser->readAgain();
    FRun->enableFinish(true);
}

void TBackupPage::SetCopying(bool on)
{
    // While the worker has the lists, nothing else changes them.
    FRun->setCopying(on);
    FLists->setEditable(!on);
    FNaming->setLocked(on);
    if (on) {
        if (FWiring.FileSetA) FWiring.FileSetA->setEnabled(false);
        if (FWiring.FileSetS) FWiring.FileSetS->setEnabled(false);
    } else {
        FRun->enableRun(FLists->beforeCount() > 0);
        UpdateSelectionCommands();
    }
}

void TBackupPage::Finish()
{
    if (FWiring.FileSetA) FWiring.FileSetA->setEnabled(false);
    if (FWiring.FileSetS) FWiring.FileSetS->setEnabled(false);
    FRun->enableFinish(false);
    FRun->enableRun(false);
    FLists->clear();
    FBrowser->closeList();
    Status(0, QString());
    Status(2, QString());
}

// ------------------------------------------------------ settings

void TBackupPage::ApplySettings()
{
    FNaming->applySettings();
    FMask->applySettings();
    ShowMask();
    FRun->applySettings();
    FCheck->applySettings();
    FBrowser->applySettings(width());
    UpdateSelectionCommands();
}

void TBackupPage::Start()
{
    // The folder is read when backup mode is first used, not at every
    // start-up of the program.
    if (!FBrowser->started()) FBrowser->setRootFolder(FSettings.Home_HolderPath);
    window()->removeEventFilter(this);
    window()->installEventFilter(this);
}

void TBackupPage::CollectSettings()
{
    FBrowser->collectSettings();
    FNaming->collectSettings();
    FMask->collectSettings();
}
