#pragma once
#include <QWidget>

class QLabel;

// The splash window: borderless, slightly transparent, centred, one picture
// stretched over it. It reads the stored theme before the main window exists.
class TFrmSplush : public QWidget {
    Q_OBJECT
public:
    explicit TFrmSplush(const QString& settingsFile, QWidget* parent = nullptr);
    int storedTheme() const { return FTheme; }
    // Loads "Quillbox.jpg" from the program folder; false when it cannot.
    bool loadPicture();

private:
    QLabel* FPicture;
    int FTheme = 0;
};
