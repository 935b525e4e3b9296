#pragma once
// The version dialog "製品バージョン": product, version, system, the maker's
// links and the switch between personal and shared settings.
#include "app/Themes.h"

#include <QDialog>
#include <QMap>
#include <QUrl>
#include <functional>

class QLabel;
class QPushButton;

// "バージョン: a.b.c.d" from a four-part version; empty when the text is not
// four numbers.
QString VersionLine(const QString& version);

// The fields of an os-release file (NAME, VERSION, ...), quotes removed.
QMap<QString, QString> ReadOsRelease(const QString& path);
// "name / version", a line break and "Build " + kernel build; without a
// version "name", line break, "Build " + kernel build.
QString SystemLine(const QString& name, const QString& version, const QString& kernelBuild);
// The system line of this machine: /etc/os-release (else /usr/lib/os-release)
// and the running kernel's release.
QString ThisSystemLine();

// A new message to the maker in the default mail program.
inline const QString kContactSubject = QStringLiteral("問合せ(Qlbx)");
inline const QString kContactBody = QStringLiteral("プログラムの不具合、要望など");
QUrl ContactMailUrl(const QString& address);

// The maker's home page and contact address: settings, section [Maker].
struct TMakerLinks {
    QString homePage;
    QString contactAddress;
    static TMakerLinks fromSettingsFile(const QString& iniPath);
};

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    struct Inputs {
        QString version;            // the program's four-part version
        int theme = 0;              // StyleNum
        TMakerLinks links;
        std::function<QString()> switchCaption;  // the button's caption now
        std::function<void()> runSwitch;         // the settings switch
        std::function<void(const QUrl&)> open;   // the desktop's opener
        std::function<void(const QString&)> error;  // the standard error box
        QString executablePath;
    };
    TAboutBox(const Inputs& inputs, QWidget* parent = nullptr);

    QLabel* Version = nullptr;
    QLabel* SystemInfo = nullptr;
    QLabel* HomePage = nullptr;   // double-click: the home page
    QLabel* MakerName = nullptr;  // click: a message to the maker
    QPushButton* SwitchButton = nullptr;

    // The colour a link label shows now (its design colour under theme 0).
    QColor linkColour(QLabel* label) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintLink(QLabel* label, bool hovered);
    Inputs In;
};
