#pragma once
// The program's dialogs: QMessageBox and QFileDialog.
#include "core/Dialogs.h"

class QWidget;

// QMessageBox / QFileDialog implementation used by the program.
class TQtDialogs : public Dialogs {
public:
    explicit TQtDialogs(QWidget* parent = nullptr) : FParent(parent) {}
    void setParent(QWidget* parent) { FParent = parent; }

    void information(const QString& text) override;
    void error(const QString& text) override;
    Answer question(const QString& text, Answer preselected) override;
    QStringList openFiles(const QString& caption, const QString& folder,
                          const QStringList& filters, int* filterIndex) override;
    QString saveFile(const QString& caption, const QString& path,
                     const QStringList& filters, int* filterIndex) override;
    QString chooseFolder(const QString& caption, const QString& folder) override;
    bool askPassword(const QString& user, const QString& where, QString* password, bool* save) override;
    bool waitFor(const QString& text, const std::function<bool()>& finished) override;

private:
    // Not owned: this class never deletes it, so the widget must outlive its use here.
    QWidget* FParent;
};

