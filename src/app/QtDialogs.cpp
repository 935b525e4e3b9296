#include "app/QtDialogs.h"

#include "core/AppTitle.h"
#include "core/Delay.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressDialog>

void TQtDialogs::information(const QString& text)
{
    QMessageBox::information(FParent, kAppTitle, text);
}

void TQtDialogs::error(const QString& text)
{
    QMessageBox::critical(FParent, kAppTitle, text);
}

Dialogs::Answer TQtDialogs::question(const QString& text, Answer preselected)
{
    QMessageBox box(QMessageBox::Question, kAppTitle, text,
                    QMessageBox::Yes | QMessageBox::No, FParent);
    // Anything but No preselects Yes, so passing Answer::Cancel also makes Enter answer Yes.
    box.setDefaultButton(preselected == Answer::No ? QMessageBox::No : QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::NoButton);
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

QStringList TQtDialogs::openFiles(const QString& caption, const QString& folder,
                                  const QStringList& filters, int* filterIndex)
{
    QFileDialog dlg(FParent, caption, folder);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    dlg.setNameFilters(filters);
    // The filters must be set before one can be selected. A null or out-of-range index leaves the
    // dialog on its own first choice.
    if (filterIndex && *filterIndex >= 0 && *filterIndex < filters.size())
        dlg.selectNameFilter(filters[*filterIndex]);
    if (dlg.exec() != QDialog::Accepted) return {};
    // The index goes back as a position in filters: with two filters and the second chosen, the
    // caller gets 1. Of two equal filter texts the first position is reported.
    if (filterIndex) *filterIndex = static_cast<int>(filters.indexOf(dlg.selectedNameFilter()));
    return dlg.selectedFiles();
}

QString TQtDialogs::saveFile(const QString& caption, const QString& path,
                             const QStringList& filters, int* filterIndex)
{
    QFileDialog dlg(FParent, caption);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // A path with a folder part also sets the folder the dialog opens in.
    dlg.selectFile(path);
    dlg.setNameFilters(filters);
    if (filterIndex && *filterIndex >= 0 && *filterIndex < filters.size())
        dlg.selectNameFilter(filters[*filterIndex]);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    if (filterIndex) *filterIndex = static_cast<int>(filters.indexOf(dlg.selectedNameFilter()));
    return dlg.selectedFiles().first();
}

QString TQtDialogs::chooseFolder(const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(FParent, caption, folder);
}


// Both pointers must be valid, as they are written without a check on OK. Nothing is stored here:
// save only carries the user's wish back to the caller.
bool TQtDialogs::askPassword(const QString& user, const QString& where, QString* password, bool* save)
{
    QDialog dlg(FParent);
    dlg.setWindowTitle(kAppTitle);
    auto* form = new QFormLayout(&dlg);
    // The rows are made without a parent; the form hands them to dlg, which deletes them on
    // return, so the fields must be read before that.
    form->addRow(new QLabel(QStringLiteral("データベースサーバーがログインを拒否しました。\n%1").arg(where)));
    auto* userBox = new QLineEdit(user);
    userBox->setReadOnly(true);
    form->addRow(QStringLiteral("ユーザー名："), userBox);
    auto* passBox = new QLineEdit;
    passBox->setObjectName(QStringLiteral("PasswordBox"));
    passBox->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("パスワード："), passBox);
    auto* keep = new QCheckBox(QStringLiteral("デスクトップのキーリングに保存する"));
    keep->setObjectName(QStringLiteral("SaveInKeyring"));
    form->addRow(keep);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    passBox->setFocus();
    if (dlg.exec() != QDialog::Accepted) return false;
    *password = passBox->text();
    *save = keep->isChecked();
    return true;
}

bool TQtDialogs::waitFor(const QString& text, const std::function<bool()>& finished)
{
    // A quick answer shows no box; a slow one gets a box that can stop it
    // (and that a close request dismisses, as every modal box).
    QElapsedTimer waited;
    waited.start();
    while (!finished() && waited.elapsed() < 400) Delay(10);
    if (finished()) return true;
    QProgressDialog box(text, QStringLiteral("中止"), 0, 0, FParent);
    box.setObjectName(QStringLiteral("WaitBox"));
    box.setWindowTitle(kAppTitle);
    box.setWindowModality(Qt::ApplicationModal);
    box.setMinimumDuration(0);
    box.show();
    while (!finished()) {
        if (box.wasCanceled()) return false;
        Delay(20);
    }
    return true;
}
