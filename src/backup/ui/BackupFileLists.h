#pragma once
// The upper panel of backup mode: the "before" list (the files chosen for
// the run, with "Del", "Clear" and its pop-up menu) and the "after" list
// (the names the copies got).
#include <QWidget>

class QAction;
class QListWidget;
class QPushButton;

class TBackupFileLists : public QWidget {
    Q_OBJECT
public:
    explicit TBackupFileLists(QWidget* parent = nullptr);

    QStringList beforeNames() const;
    QStringList afterNames() const;
    int beforeCount() const;
    int afterCount() const;
    void setBeforeNames(const QStringList& names);
    void setAfterNames(const QStringList& names);
    void addBefore(const QString& name);
    void clear();

    // "Del" and "切り取り(&T)": the selected entries leave "before".
    void deleteSelected();
    // "Clear" and "すべてを削除(&A)".
    void clearBefore();
    // While a run has the lists, nothing else changes them.
    void setEditable(bool on);

signals:
    // "Del" left "before" empty, or it was cleared: there is nothing to run.
    void beforeEmptied();

private:
    QListWidget* FBefore = nullptr;
    QListWidget* FAfter = nullptr;
    QPushButton* FDelButton = nullptr;
    QPushButton* FClearButton = nullptr;
    QAction* FCutAction = nullptr;
    QAction* FDeleteAllAction = nullptr;
};
