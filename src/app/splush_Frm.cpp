/*
 * Builds the splash window and applies the stored theme to the whole application in the same
 * constructor, so it needs an existing QApplication. The picture is a separate call, which lets
 * the caller report a failure.
 */
#include "app/splush_Frm.h"

#include "app/ProgramDataFile.h"
#include "app/Themes.h"

#include "core/IniFile.h"
#include "core/WorkingFolders.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

TFrmSplush::TFrmSplush(const QString& settingsFile, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("FrmSplush");
    setWindowOpacity(0.95);
    FPicture = new QLabel(this);
    FPicture->setScaledContents(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FPicture);
    resize(480, 300);
    // Turns the screen's centre into the window's top-left corner: an area of 1920 x 1080 at 0,0
    // gives 959,539 minus 239,149, so 720,390.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The stored look is in force from the first window on; an unknown
    // number applies nothing.
    FTheme = TIniFile(settingsFile).readInteger("Condition", "Theme", 0);
    ApplyApplicationTheme(FTheme);
}

bool TFrmSplush::loadPicture()
{
    QPixmap pixmap;
    if (!pixmap.load(ProgramDataFile(QStringLiteral("Quillbox.jpg")))) return false;
    FPicture->setPixmap(pixmap);
    return true;
}
