// Bringing messages in: "メールを開く", drops on the upper panel, and
// "メールを保存する".
#include "app/QlbxMain.h"

#include "app/MessageViewer.h"

#include "core/BatchReport.h"
#include "core/SafeFile.h"
#include "message/Intake.h"
#include "store/RegistrationRun.h"
#include "archive/ArchiveImport.h"
#include "store/DmLdb.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QProgressDialog>
#include <QStackedWidget>
#include <QTabWidget>
#include <iterator>

namespace {
QStringList FileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths) names << QFileInfo(path).fileName();
    return names;
}

// The open dialog's filters, mail first: a dialog that opened on text
// files showed a new user none of his mail. Each keeps the number the
// settings file stores for it (MLFilter_Index), so a choice saved before the
// mail filter came first still names the same filter; nothing saved (0)
// names the mail filter.
struct TOpenFilter {
    const char* text;
    int stored;
};
const TOpenFilter kOpenFilterTable[] = {
    {"メールファイル (*.eml *.msg)", 7}, {"テキストファイル (*.txt)", 1}, {"E-Mailファイル(*.eml)", 2},
    {"Outlook-Msgファイル(*.msg)", 3},  {"ASCファイル(*.asc)", 4},      {"DATファイル(*.dat)", 5},
    {"全てのファイル(*)", 6},
};

QStringList OpenFilters()
{
    QStringList texts;
    for (const TOpenFilter& f : kOpenFilterTable) texts << QString::fromUtf8(f.text);
    return texts;
}

int OpenFilterPosition(int stored)
{
    for (int i = 0; i < int(std::size(kOpenFilterTable)); ++i)
        if (kOpenFilterTable[i].stored == stored) return i;
    return 0;
}

int OpenFilterStored(int position)
{
    return position >= 0 && position < int(std::size(kOpenFilterTable)) ? kOpenFilterTable[position].stored
                                                                         : kOpenFilterTable[0].stored;
}

// Progress of a run over several messages, with a way to stop between them,
// and the tally and report shown at its end. The progress dialog comes up
// only in batch mode: in confirmation mode every file brings its own
// question, and the dialog would cover it. For as long as the run lasts
// the window's boxes go through its report: in batch mode they are kept
// and shown once, with their files' names, when the run ends.
class TIntakeProgress {
public:
    TIntakeProgress(TFrmQlbx& window, int count)
        : FWindow(window), FCount(count), FReport(window.dialogs()), FBoxes(window.RouteDialogs(&FReport))
    {
    }
    ~TIntakeProgress() { FWindow.RouteDialogs(FBoxes); }
    TBatchReport& report() { return FReport; }
    // The file now handled, and whether its boxes are kept for the report.
    void handling(const QString& name, bool batch)
    {
        FReport.setCurrent(name);
        FReport.setCollecting(batch);
    }
    // A message refused before registration, with the reason the user reads.
    void refuse(const QString& name, const QString& reason)
    {
        ++FRefused;
        FReport.add(name, reason);
    }
    // Files never reached because the window closed.
    void notReached(const QStringList& names)
    {
        for (const QString& name : names)
            FReport.add(name, QStringLiteral("ウィンドウを閉じたため登録していません"));
    }
    // The end of the run: the tally in the status bar and, when a batch
    // kept refusals, one box naming each file. A closed window has no
    // status bar to speak in: the report goes to the terminal.
    void finish(bool stopped)
    {
        FWindow.RouteDialogs(FBoxes);
        const QString summary = this->summary(stopped || FWindow.closed());
        if (FWindow.closed()) {
            if (!FReport.entries().isEmpty()) fprintf(stderr, "%s\n", qPrintable(FReport.text(summary)));
            return;
        }
        if (several()) FWindow.setStatusText(summary);
        if (!FReport.entries().isEmpty()) FBoxes->information(FReport.text(summary));
    }
    // False when the user asked to stop. The dialog is brought up to date
    // a few times a second: relaying it out for every message costs more
    // than reading a small one.
    bool step(int index, bool batch)
    {
        if (batch && FCount > 1 && !FDialog) {
            FDialog = std::make_unique<QProgressDialog>(QStringLiteral("メッセージを読み込んでいます"),
                                                        QStringLiteral("中止"), 0, FCount, &FWindow);
            FDialog->setWindowModality(Qt::NonModal);
            FDialog->setMinimumDuration(500);
        }
        if (!FDialog) return true;
        if (!FShown.isValid() || FShown.elapsed() >= kRefreshMs) {
            FDialog->setLabelText(QStringLiteral("メッセージ %1 / %2").arg(index + 1).arg(FCount));
            FDialog->setValue(index);
            FShown.start();
        }
        return !FDialog->wasCanceled();
    }
    // The same for an archive, whose count of messages is not known
    // before: the share of the run done, and the count, rate and time left.
    bool stepArchive(const QString& label, double fraction)
    {
        if (!FDialog) {
            FDialog = std::make_unique<QProgressDialog>(QStringLiteral("フォルダを取り込んでいます"),
                                                        QStringLiteral("中止"), 0, 1000, &FWindow);
            FDialog->setWindowModality(Qt::NonModal);
            FDialog->setMinimumDuration(500);
        }
        FDialog->setLabelText(label);
        FDialog->setValue(int(fraction * 1000));
        return !FDialog->wasCanceled();
    }
    bool canceled() const { return FDialog && FDialog->wasCanceled(); }
    void count(const TArchiveIntake::TResult& r)
    {
        switch (r.outcome) {
        case TArchiveIntake::TOutcome::Inserted: ++FInserted; break;
        case TArchiveIntake::TOutcome::Updated: ++FUpdated; break;
        case TArchiveIntake::TOutcome::Duplicate: ++FDuplicates; break;
        case TArchiveIntake::TOutcome::Refused:
            ++FRefused;
            FReport.add(r.name, r.reason);
            break;
        }
    }
    // Counts a registration once it is decided: at once for one made on
    // its own, at its commit for one made in the run's transaction.
    void count(std::optional<TRegisterResult> result)
    {
        if (!result) return;  // DBUpdate was disabled: nothing was tried
        if (*result == TRegisterResult::Inserted) ++FInserted;
        else if (*result == TRegisterResult::Updated) ++FUpdated;
        else ++FRefused;
    }
    void count(const TRegistrationRun::TResult& r)
    {
        count(r.result);
        if (!r.stored()) FReport.add(r.name, r.reason);
    }
    void refuse() { ++FRefused; }
    QString summary(bool stopped) const
    {
        return QStringLiteral("登録 %1 件、更新 %2 件、%3登録できず %4 件%5")
            .arg(FInserted)
            .arg(FUpdated)
            .arg(FDuplicates > 0 ? QStringLiteral("登録済み %1 件、").arg(FDuplicates) : QString())
            .arg(FRefused)
            .arg(stopped ? QStringLiteral("（中止しました）") : QString());
    }
    bool several() const { return FCount > 1; }
    bool storedAny() const { return FInserted + FUpdated > 0; }

private:
    static constexpr qint64 kRefreshMs = 100;
    TFrmQlbx& FWindow;
    int FCount;
    TBatchReport FReport;
    Dialogs* FBoxes;  // where boxes went before the run
    std::unique_ptr<QProgressDialog> FDialog;
    QElapsedTimer FShown;
    int FInserted = 0, FUpdated = 0, FRefused = 0, FDuplicates = 0;
};

// Registers the message shown. In batch mode the rows go into one
// transaction for the run, committed when it is due and when the run ends,
// so a thousand messages do not wait for the disk a thousand times.
class TIntakeRegistration {
public:
    TIntakeRegistration(TFrmQlbx& window, TIntakeProgress& progress) : W(window), Progress(progress) {}
    ~TIntakeRegistration() { finish(); }

    void run(bool batchMode)
    {
        // With ReconnectFlg a registration opens the stored list when it is
        // closed, and that list must show what is stored: such a one goes
        // on its own, after the batch so far is committed.
        if (W.FSettings.ReconnectFlg && !W.listOpen()) finish();
        else if (batchMode && !W.FIntakeRun && W.Dm_Ldb) {
            W.FIntakeRun = std::make_unique<TRegistrationRun>(
                *W.Dm_Ldb, [this](const TRegistrationRun::TResult& r) { Progress.count(r); });
            // A batch commits as seldom as an import does: the run's clock
            // includes the reader's pauses, so a one-second cadence made a
            // synchronous commit of nearly every message of a batch of HTML
            // mail. The count shown moves in steps of a commit.
            W.FIntakeRun->setCommitLimits(TRegistrationRun::kBulkMessages, TRegistrationRun::kBulkMilliseconds);
        }
        W.RunDBUpdate();
        if (!W.FIntakeRun) Progress.count(W.LastRegisterResult);
        else if (W.LastRegisterResult) commit(false);
    }
    void finish()
    {
        if (!W.FIntakeRun) return;
        commit(true);
        W.FIntakeRun.reset();
    }
    // The list that the run's first registration opened shows that message
    // only; once the run is over it shows what the run stored.
    void refreshList()
    {
        if (W.closed() || !Progress.storedAny() || !W.FSettings.ReconnectFlg || !W.listOpen()) return;
        W.RefreshStoredList();
    }

private:
    void commit(bool always)
    {
        const int failedBefore = W.FIntakeRun->failedCommits();
        if (always) W.FIntakeRun->finish();
        else W.FIntakeRun->commitIfDue();
        if (W.FIntakeRun->failedCommits() != failedBefore)
            W.dialogs().error(IndexFailureText(W.FIntakeRun->lastCommitError()));
    }
    TFrmQlbx& W;
    TIntakeProgress& Progress;
};
} // namespace

void TFrmQlbx::RunDBUpdate()
{
    LastRegisterResult.reset();
    if (command("DBUpdate")->isEnabled()) command("DBUpdate")->trigger();
}

void TFrmQlbx::MessageOpenExecute()
{
    if (backupModeOn()) SetBackupMode(false);
    StatusPanel[0]->clear();
    StatusPanel[2]->clear();
    int filterIndex = OpenFilterPosition(FSettings.MLFilterIdx);
    ClearMessageView();
    CloseStoredList();
    const QStringList files =
        FDialogs->openFiles(QStringLiteral("メールを開く"), FSettings.MLRead_Path, OpenFilters(), &filterIndex);
    if (files.isEmpty()) return;
    FSettings.MLFilterIdx = OpenFilterStored(filterIndex);
    FSettings.MLRead_Path = QFileInfo(files.first()).absolutePath();
    ReadMessageFiles(files);
}

void TFrmQlbx::ArchiveOpenExecute()
{
    if (!Dm_Ldb) return;
    TArchiveSource source;
    if (!ChooseArchiveSource(dialogs(), QDir::homePath(), &source)) return;
    // A folder holds many messages: the run counts as a batch.
    TIntakeProgress progress(*this, 2);
    const TStoreAttachmentParams params{FSettings, Dm_Ldb->databaseUser(), Dm_Ldb->databaseRole(), Dm_Ldb->sessionLogin(),
                                        Dm_Ldb->lockTimeout(), Dm_Ldb->indexBodies()};
    TArchiveRunResult run;
    {
        TArchiveIntake intake(*Dm_Ldb, params, dialogs(), MyAppDataPath,
                              [&progress](const TArchiveIntake::TResult& r) { progress.count(r); });
        intake.setParameters(FSettings.Params);
        TArchiveRunHooks hooks;
        hooks.progress = [&](const TArchiveProgress& p) { progress.stepArchive(ProgressTextJa(p), p.fraction); };
        // The stop button and a close are heard between two messages.
        QElapsedTimer events;
        events.start();
        hooks.stopRequested = [&] {
            if (events.elapsed() >= 50) {
                QCoreApplication::processEvents();
                events.restart();
            }
            return progress.canceled() || closed();
        };
        hooks.sourceError = [&](const QString& text) { progress.refuse(source.path, text); };
        run = RunArchiveImport(intake, {source}, hooks);
        if (!run.commitError.isEmpty()) dialogs().error(IndexFailureText(run.commitError));
    }
    progress.finish(run.stopped);
    if (!closed() && progress.storedAny() && listOpen()) RefreshStoredList();
}

void TFrmQlbx::OpenMessageFiles(const QStringList& files)
{
    if (files.isEmpty()) return;
    if (backupModeOn()) SetBackupMode(false);
    StatusPanel[0]->clear();
    StatusPanel[2]->clear();
    ClearMessageView();
    CloseStoredList();
    ReadMessageFiles(files);
}

void TFrmQlbx::ReadMessageFiles(const QStringList& files)
{
    PageControl1->setTabVisible(PageAttach1, false);
    PageControl1->setTabVisible(PageAttach2, false);
    const int count = static_cast<int>(files.size());
    const bool several = count > 1;
    bool previousMail = several;
    TBatchQuestions questions(*FDialogs, count);
    TIntakeProgress progress(*this, count);
    TIntakeRegistration registration(*this, progress);
    auto askAboutShown = [&] {
        const QString name = QFileInfo(FMessage.MessageFile).fileName();
        const bool registerIt = questions.decide(name);
        progress.handling(name, questions.batch());
        if (registerIt) registration.run(questions.batch());
    };
    bool stopped = false;
    for (int i = 0; i < count; ++i) {
        // A window closed while a message was read takes that one with it.
        if (closed()) {
            progress.notReached(FileNames(files.mid(i > 0 && previousMail ? i - 1 : i)));
            previousMail = false;
            break;
        }
        if (several && i > 0 && previousMail) askAboutShown();
        if (closed()) {
            progress.notReached(FileNames(files.mid(i)));
            previousMail = false;
            break;
        }
        if (!progress.step(i, questions.batch())) {
            stopped = true;
            previousMail = false;
            break;
        }
        progress.handling(QFileInfo(files[i]).fileName(), questions.batch());
        FViewer->emptyListsAndText();
        FMessage.MessageFile = files[i];
        // A message read from a file is not a stored one, whatever was shown before.
        pmode = static_cast<qint16>(pmode & ~kStoredMessageBit);
        const QString suffix = QFileInfo(files[i]).suffix().toLower();
        if (suffix == "msg") {
            const QString copy = PathJoin(mailDatFolder(), QFileInfo(files[i]).fileName());
            QFile::remove(copy);
            QFile::copy(files[i], copy);
            FMessage.awk_MessageFile = copy;
            PrescribedPause(100);
            ShowOutlookItem(copy);
        } else if (suffix == "eml") {
            ShowMessageFile(files[i]);
        } else {
            FDialogs->information(QStringLiteral("メールファイルではありません"));
            setCommandEnabled("DBUpdate", false);
            previousMail = false;
            questions.skip();
            progress.refuse();
            continue;
        }
        setCommandEnabled("MessageSave", true);
        setCommandEnabled("DBUpdate", true);
        previousMail = true;
    }
    if (several && previousMail) {
        if (closed()) progress.notReached({QFileInfo(FMessage.MessageFile).fileName()});
        else askAboutShown();
    }
    registration.finish();
    registration.refreshList();
    progress.finish(stopped);
}

void TFrmQlbx::ReadDroppedItems(const QList<TDroppedItem>& items)
{
    const int count = static_cast<int>(items.size());
    TBatchQuestions questions(*FDialogs, count);
    TIntakeProgress progress(*this, count);
    TIntakeRegistration registration(*this, progress);
    auto notReached = [&](int from) {
        QStringList rest;
        for (int j = from; j < count; ++j) rest << items[j].fileName;
        progress.notReached(rest);
    };
    bool stopped = false;
    for (int i = 0; i < count && !stopped; ++i) {
        if (closed()) {
            notReached(i);
            break;
        }
        if (!progress.step(i, questions.batch())) {
            stopped = true;
            break;
        }
        const TDroppedItem& item = items[i];
        progress.handling(item.fileName, questions.batch());
        FViewer->emptyListsAndText();
        if (!IsMailFileName(item.fileName)) {
            FDialogs->information(QStringLiteral("メールファイルではありません"));
            break;
        }
        FMessage.awk_MessageFile = PathJoin(mailDatFolder(), QFileInfo(item.fileName).fileName());
        if (!CopyDroppedItem(item, FMessage.awk_MessageFile)) {
            QFile(FMessage.awk_MessageFile).open(QIODevice::WriteOnly | QIODevice::Truncate);
            FDialogs->information(QStringLiteral("** メール内容が読めませんでした **"));
            questions.skip();
            progress.refuse();
            continue;
        }
        pmode = static_cast<qint16>(pmode & ~kStoredMessageBit);
        if (QFileInfo(item.fileName).suffix().compare("eml", Qt::CaseInsensitive) == 0)
            ShowMessageFile(FMessage.awk_MessageFile);
        else
            ShowOutlookItem(FMessage.awk_MessageFile);
        setCommandEnabled("DBUpdate", true);
        setCommandEnabled("MessageSave", true);
        if (count < 2) continue;
        if (closed()) {
            notReached(i);
            break;
        }
        Panel1->setCurrentWidget(FViewer->textPanel());
        FViewer->repaintText();
        const bool registerIt = questions.decide(QFileInfo(FMessage.awk_MessageFile).fileName());
        progress.handling(item.fileName, questions.batch());
        const bool noId = FViewer->headerField(0).trimmed().isEmpty();
        if (questions.batch()) {
            if (noId) {
                setStatusText(QStringLiteral("このメールデータはDB更新できません"));
                progress.refuse(item.fileName, QStringLiteral("このメールデータはDB更新できません"));
                PrescribedPause(300);
            } else {
                registration.run(true);
            }
        } else if (registerIt) {
            if (noId) {
                FDialogs->information(QStringLiteral("MessageIDが不明です\r\nこのメールデータはDB更新できません"));
                progress.refuse();
            } else {
                registration.run(false);
            }
        }
    }
    registration.finish();
    registration.refreshList();
    if (!closed()) {
        UpdateTextViewVisibility();
        SetDropLook(false);
    }
    progress.finish(stopped);
}

void TFrmQlbx::SetDropLook(bool dragging)
{
    Panel1->setStyleSheet(dragging ? "QStackedWidget { background: palette(tool-tip-base); }" : QString());
    if (dragging) Panel1->setCurrentWidget(Label9);
    else UpdateTextViewVisibility();
}

bool TFrmQlbx::HandlePanelDrop(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        if (FDroppingEnabled && CanAcceptDrop(*e->mimeData())) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            if (e->mimeData()->hasUrls())
                setStatusText(QStringLiteral("メールソフトのメッセージはファイルとして保存してから(.eml)ドロップしてください"));
            e->ignore();
        }
        return true;
    }
    case QEvent::DragMove:
        SetDropLook(true);
        static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
        return true;
    case QEvent::DragLeave:
        SetDropLook(false);
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        ClearMessageView();
        CloseStoredList();
        setStatusText(QString());
        QString refusal;
        const QList<TDroppedItem> items = DroppedItems(*e->mimeData(), &refusal);
        e->acceptProposedAction();
        if (items.isEmpty()) {
            SetDropLook(false);
            if (!refusal.isEmpty()) setStatusText(refusal);
            return true;
        }
        ReadDroppedItems(items);
        return true;
    }
    default:
        return false;
    }
}

void TFrmQlbx::MessageSaveExecute()
{
    if (pmode & kStoredMessageBit) {
        ExprtMsgFileExecute();
        return;
    }
    // After a drop the message's own file is its copy in mail_dat.
    const QString source = QFileInfo::exists(FMessage.awk_MessageFile) ? FMessage.awk_MessageFile : FMessage.MessageFile;
    const QString target = FDialogs->saveFile(QStringLiteral("メールを保存する"),
                                              PathJoin(FSettings.MLStore_Path, QFileInfo(source).fileName()), {}, nullptr);
    if (target.isEmpty()) return;
    FSettings.MLStore_Path = QFileInfo(target).absolutePath();
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath()) return;
    // The dialog has already asked before replacing a file. The old file
    // is replaced only by a complete copy: a failed one leaves it as it was.
    QString error;
    bool saved = true;
    if (QFileInfo::exists(source)) saved = CopyFileReplacing(source, target, &error);
    else if (!FMessage.RawLines.isEmpty()) saved = WriteFileReplacing(target, FMessage.RawLines.text().toUtf8(), &error);
    if (!saved) FDialogs->error(QStringLiteral("保存できませんでした: ") + target + QStringLiteral("\r\n") + error);
}
