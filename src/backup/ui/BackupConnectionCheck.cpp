#include "backup/ui/BackupConnectionCheck.h"

#include "core/Dialogs.h"
#include "core/SettingsFields.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TBackupConnectionCheck::TBackupConnectionCheck(const TSettingsFields& settings, Dialogs& dialogs, TCheck check,
                                               QWidget* parent)
    : QWidget(parent), FSettings(settings), FDialogs(dialogs), FCheck(std::move(check))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* dbForm = new QFormLayout;
    FHostBox = new QLineEdit(this);
    FHostBox->setObjectName("HostBox");
    dbForm->addRow(QStringLiteral("Host名："), FHostBox);
    auto* dbRow = new QHBoxLayout;
    FDBFileBox = new QLineEdit(this);
    FDBFileBox->setObjectName("DBFileBox");
    FDBFileButton = new QToolButton(this);
    FDBFileButton->setObjectName("DBFileButton");
    FDBFileButton->setText(QStringLiteral("・・・"));
    dbRow->addWidget(FDBFileBox, 1);
    dbRow->addWidget(FDBFileButton);
    dbForm->addRow(QStringLiteral("DBファイル："), dbRow);
    layout->addLayout(dbForm);
    FCheckButton = new QPushButton(QStringLiteral("接続check"), this);
    FCheckButton->setObjectName("CheckButton");
    FCheckButton->setEnabled(static_cast<bool>(FCheck));
    layout->addWidget(FCheckButton);

    connect(FDBFileButton, &QToolButton::clicked, this, &TBackupConnectionCheck::ChooseDatabaseFile);
    connect(FCheckButton, &QPushButton::clicked, this, [this] {
        FCheckButton->setEnabled(false);
        FCheck(FHostBox->text(), FDBFileBox->text());
        FCheckButton->setEnabled(true);
    });
}

void TBackupConnectionCheck::ChooseDatabaseFile()
{
    int filter = 0;
    const QStringList files = FDialogs.openFiles(
        QStringLiteral("DBファイル"), QFileInfo(FDBFileBox->text()).path(),
        {QStringLiteral("Firebird DBファイル (*.fdb)"), QStringLiteral("Interbase DBファイル (*.gdb)")}, &filter);
    if (files.isEmpty()) return;
    QString file = files.first();
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".fdb");
    FDBFileBox->setText(file);
}

void TBackupConnectionCheck::applySettings()
{
    FHostBox->setText(FSettings.Ldb_Host1);
    FDBFileBox->setText(FSettings.Ldb_Path1);
}
