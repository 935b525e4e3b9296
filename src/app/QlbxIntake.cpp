// Bringing messages in: "メールを開く", drops on the upper panel, and
// "メールを保存する".
#include "QlbxMain.h"

#include "Delay.h"
#include "Intake.h"
#include "outlook/OutlookAutomation.h"

#include <QAction>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QStackedWidget>
#include <QTabWidget>

namespace {
const QStringList kOpenFilters{
    QStringLiteral("テキストファイル (*.txt)"),     QStringLiteral("E-Mailファイル(*.eml)"),
    QStringLiteral("Outlook-Msgファイル(*.msg)"), QStringLiteral("ASCファイル(*.asc)"),
    QStringLiteral("DATファイル(*.dat)"),         QStringLiteral("全てのファイル(*)"),
};

// Progress of a run over several messages, with a way to stop between them,
// and the tally shown at its end.
class TIntakeProgress {
public:
    TIntakeProgress(QWidget* parent, int count)
    {
        if (count < 2) return;
        FDialog = std::make_unique<QProgressDialog>(QStringLiteral("メッセージを読み込んでいます"),
                                                    QStringLiteral("中止"), 0, count, parent);
        FDialog->setWindowModality(Qt::NonModal);
        FDialog->setMinimumDuration(500);
    }
    // False when the user asked to stop.
    bool step(int index, int count)
    {
        if (!FDialog) return true;
        FDialog->setLabelText(QStringLiteral("メッセージ %1 / %2").arg(index + 1).arg(count));
        FDialog->setValue(index);
        return !FDialog->wasCanceled();
    }
    void count(TFrmQlbx::TRegisterOutcome outcome)
    {
        if (outcome == TFrmQlbx::TRegisterOutcome::Inserted) ++FInserted;
        else if (outcome == TFrmQlbx::TRegisterOutcome::Updated) ++FUpdated;
        else if (outcome == TFrmQlbx::TRegisterOutcome::Refused) ++FRefused;
    }
    void refuse() { ++FRefused; }
    QString summary(bool stopped) const
    {
        return QStringLiteral("登録 %1 件、更新 %2 件、登録できず %3 件%4")
            .arg(FInserted)
            .arg(FUpdated)
            .arg(FRefused)
            .arg(stopped ? QStringLiteral("（中止しました）") : QString());
    }
    bool active() const { return FDialog != nullptr; }

private:
    std::unique_ptr<QProgressDialog> FDialog;
    int FInserted = 0, FUpdated = 0, FRefused = 0;
};
} // namespace

void TFrmQlbx::RunDBUpdate()
{
    LastRegisterOutcome = TRegisterOutcome::None;
    if (command("DBUpdate")->isEnabled()) command("DBUpdate")->trigger();
}

void TFrmQlbx::ShowOutlookItem(const QString& path)
{
    ClearMessageView();
    try {
        auto app = OutlookAutomation().AttachRunning();
        auto ns = app->GetNameSpace(QStringLiteral("MAPI"));
        ns->OpenSharedItem(path);
        FMessage.OlkFlg = true;
    } catch (const TOutlookError& e) {
        FDialogs->error(e.text());
    }
}

void TFrmQlbx::MessageOpenExecute()
{
    if (backupModeOn()) SetBackupMode(false);
    StatusPanel[0]->clear();
    StatusPanel[2]->clear();
    int filterIndex = qBound(0, FSettings.MLFilterIdx - 1, int(kOpenFilters.size()) - 1);
    ClearMessageView();
    CloseStoredList();
    const QStringList files =
        FDialogs->openFiles(QStringLiteral("メールを開く"), FSettings.MLRead_Path, kOpenFilters, &filterIndex);
    if (files.isEmpty()) return;
    PageControl1->setTabVisible(PageAttach1, false);
    PageControl1->setTabVisible(PageAttach2, false);
    FSettings.MLFilterIdx = filterIndex + 1;
    FSettings.MLRead_Path = QFileInfo(files.first()).absolutePath();

    const int count = static_cast<int>(files.size());
    const bool several = count > 1;
    bool previousMail = several;
    TBatchQuestions questions(*FDialogs, count);
    TIntakeProgress progress(this, count);
    auto askAboutShown = [&] {
        if (questions.decide(QFileInfo(FMessage.MessageFile).fileName())) {
            RunDBUpdate();
            progress.count(LastRegisterOutcome);
        }
    };
    bool stopped = false;
    for (int i = 0; i < count; ++i) {
        if (several && i > 0 && previousMail) askAboutShown();
        if (!progress.step(i, count)) {
            stopped = true;
            previousMail = false;
            break;
        }
        ListView1->clear();
        ListView2->clear();
        ClearEditor();
        FMessage.MessageFile = files[i];
        const QString suffix = QFileInfo(files[i]).suffix().toLower();
        if (suffix == "msg") {
            const QString copy = PathJoin(mailDatFolder(), QFileInfo(files[i]).fileName());
            QFile::remove(copy);
            QFile::copy(files[i], copy);
            FMessage.awk_MessageFile = copy;
            Delay(100);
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
    if (several && previousMail) askAboutShown();
    if (progress.active()) setStatusText(progress.summary(stopped));
}

void TFrmQlbx::ReadDroppedItems(const QList<TDroppedItem>& items)
{
    const int count = static_cast<int>(items.size());
    TBatchQuestions questions(*FDialogs, count);
    TIntakeProgress progress(this, count);
    bool stopped = false;
    for (int i = 0; i < count && !stopped; ++i) {
        if (!progress.step(i, count)) {
            stopped = true;
            break;
        }
        const TDroppedItem& item = items[i];
        ListView1->clear();
        ListView2->clear();
        ClearEditor();
        if (!IsMailFileName(item.fileName)) {
            FDialogs->information(QStringLiteral("メールファイルではありません"));
            break;
        }
        FMessage.awk_MessageFile = PathJoin(mailDatFolder(), QFileInfo(item.fileName).fileName());
        if (item.data.isEmpty()) {
            QFile(FMessage.awk_MessageFile).open(QIODevice::WriteOnly | QIODevice::Truncate);
            FDialogs->information(QStringLiteral("** メール内容が読めませんでした **"));
            questions.skip();
            progress.refuse();
            continue;
        }
        QByteArray bytes = item.data;
        QBuffer source(&bytes);
        source.open(QIODevice::ReadOnly);
        CopyStreamToFile(source, FMessage.awk_MessageFile);
        if (QFileInfo(item.fileName).suffix().compare("eml", Qt::CaseInsensitive) == 0)
            ShowMessageFile(FMessage.awk_MessageFile);
        else
            ShowOutlookItem(FMessage.awk_MessageFile);
        setCommandEnabled("DBUpdate", true);
        setCommandEnabled("MessageSave", true);
        if (count < 2) continue;
        Panel1->setCurrentWidget(Editor);
        Editor->repaint();
        const bool registerIt = questions.decide(QFileInfo(FMessage.awk_MessageFile).fileName());
        const bool noId = Edit[0]->text().trimmed().isEmpty();
        if (questions.batch()) {
            if (noId) {
                setStatusText(QStringLiteral("このメールデータはDB更新できません"));
                progress.refuse();
                Delay(300);
            } else {
                RunDBUpdate();
                progress.count(LastRegisterOutcome);
            }
        } else if (registerIt) {
            if (noId) {
                FDialogs->information(QStringLiteral("MessageIDが不明です\r\nこのメールデータはDB更新できません"));
                progress.refuse();
            } else {
                RunDBUpdate();
                progress.count(LastRegisterOutcome);
            }
        }
    }
    UpdateTextViewVisibility();
    SetDropLook(false);
    if (progress.active()) setStatusText(progress.summary(stopped));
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
    // The dialog has already asked before replacing a file.
    if (QFileInfo::exists(source)) {
        QFile::remove(target);
        if (!QFile::copy(source, target)) FDialogs->error(QStringLiteral("保存できませんでした: ") + target);
        return;
    }
    if (!FMessage.RawLines.isEmpty()) {
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            FDialogs->error(out.errorString());
            return;
        }
        out.write(FMessage.RawLines.text().toUtf8());
    }
}
