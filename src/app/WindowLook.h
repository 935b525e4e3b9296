#pragma once
// The window's look: its theme, the viewer font's colour and the two tool
// bars, the button bar (ButtonBar) and the font bar (FontBar with
// FontNameBox, FontSizeBox and FontColorBox). It owns the bars and boxes;
// the text widgets the font bar works on are handed to it.
#include <QObject>
#include <QSize>
#include <functional>

class IAreaHost;
class QComboBox;
class QFontComboBox;
class QMainWindow;
class QPlainTextEdit;
class QTextEdit;
class QToolBar;
class TFontBar;
struct TSettingsFields;

class TWindowLook : public QObject {
    Q_OBJECT
public:
    // The bars go on window, the button bar's buttons at iconSize.
    TWindowLook(QMainWindow& window, IAreaHost& host, QSize iconSize);
    ~TWindowLook() override;

    // The font bar's boxes follow and set these texts' attributes: the
    // viewer's text, or the body editor while massMailMode says so.
    void wireFontBar(QPlainTextEdit* viewerText, QTextEdit* bodyText, std::function<bool()> massMailMode);

    // Theme N as the look of the program; an unknown number is kept (and
    // written back) but applies nothing.
    void applyTheme(int number);
    int themeNumber() const { return FStyleNum; }
    // The theme command N: true when the user agreed to restart into it.
    bool chooseTheme(int number);

    // The viewer's stored text colour in the colour box and the current
    // attributes, once the viewer has its font.
    void applyViewerColour(quint32 storedColour);
    void collectSettings(TSettingsFields& settings) const;

    // Puts a bar back at the top after it was closed or floated.
    void showFontBar();
    void showButtonBar();
    void setButtonIconSize(QSize size);

    // True while the boxes follow a selection (their changes write nothing back).
    bool boxesFollowing() const { return FUpdating; }
    void setBoxesFollowing(bool on) { FUpdating = on; }

    // For tests: the bars and boxes as they are.
    QToolBar* fontBar() const { return FFontBar; }
    QToolBar* buttonBar() const { return FButtonBar; }
    QFontComboBox* fontNameBox() const { return FFontNameBox; }
    QComboBox* fontSizeBox() const { return FFontSizeBox; }
    QComboBox* fontColorBox() const { return FFontColorBox; }
    TFontBar* fontBarLogic() const { return FFontBarLogic; }

private:
    QMainWindow& FWindow;
    IAreaHost& FHost;
    int FStyleNum = 0;
    // Set while the boxes follow a selection, so their change events do not write back.
    bool FUpdating = false;
    QToolBar* FButtonBar = nullptr;
    QToolBar* FFontBar = nullptr;
    QFontComboBox* FFontNameBox = nullptr;
    QComboBox* FFontSizeBox = nullptr;
    QComboBox* FFontColorBox = nullptr;
    TFontBar* FFontBarLogic = nullptr;
};
