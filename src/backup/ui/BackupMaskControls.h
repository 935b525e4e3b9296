#pragma once
// "File Mask 有効" and the mask box: the lines the file list is filtered by.
#include <QWidget>

class Dialogs;
struct TSettingsFields;
class QCheckBox;
class QPlainTextEdit;

class TBackupMaskControls : public QWidget {
    Q_OBJECT
public:
    TBackupMaskControls(TSettingsFields& settings, Dialogs& dialogs, QWidget* parent = nullptr);

    bool masked() const;
    QStringList lines() const;
    // The box is shown only when the panel has room for it; a blank takes
    // its place otherwise.
    void setBoxShown(bool shown);

    void applySettings();
    void collectSettings();

signals:
    // The check box or the box's text changed.
    void maskChanged();

private:
    TSettingsFields& FSettings;
    Dialogs& FDialogs;
    QCheckBox* FMaskCheck = nullptr;
    QPlainTextEdit* FMaskBox = nullptr;
    QWidget* FSpacer = nullptr;
};
