#pragma once
// The font bar's behaviour: font name, size and colour of the message text
// view's current attributes, or in mass-mail mode of the body editor and the
// held font. The boxes are the window's; this class wires them.
#include <QColor>
#include <QObject>
#include <QString>
#include <QTextCharFormat>
#include <functional>

class QComboBox;
class QFontComboBox;
class QPlainTextEdit;
class QTextEdit;

// Colours travel as 0x00BBGGRR in the settings file.
QColor ColourFromBgr(quint32 bgr);
quint32 BgrFromColour(const QColor& colour);

// The colour box's entries: first "既定" (the view's own text colour,
// stored as 0), then the standard and extended colours by name.
void FillColourBox(QComboBox* box);
// The entry of a stored colour; 0 (the first entry) for 0 or an unknown value.
int ColourBoxIndexOf(const QComboBox* box, quint32 bgr);
// The entry of black.
int ColourBoxBlackIndex(const QComboBox* box);

// The font record the body editor's changes are staged in.
struct THeldFont {
    QString name;
    int size = 9;
    QColor colour;
};

class TFontBar : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QFontComboBox* name;
        QComboBox* size;
        QComboBox* colour;
        QPlainTextEdit* viewer;
        QTextEdit* body;
    };
    // updating is the window's FUpdating: set while the boxes follow a
    // selection, so their change events do not write back.
    TFontBar(const Parts& parts, std::function<bool()> massMailMode, bool& updating, QObject* parent);

    // The attributes of the viewer's selection when a character is
    // selected, else its default attributes (font and text colour).
    QTextCharFormat currentAttributes() const;
    void mergeCurrentAttributes(const QTextCharFormat& format);
    // Colour of the current attributes; invalid means the view's own colour.
    void setCurrentColour(const QColor& colour);

    // Shows the selection's (or the defaults') name and size in the boxes.
    void showViewerSelection();
    void showBodySelection();

    // The events of the boxes.
    void nameChosen();
    void nameClicked();
    void sizeChanged();
    void colourChanged();
    void dropDownClosed();

    THeldFont held;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showFont(const QFont& font);
    QColor chosenColour() const;
    void focusEditor();
    // Mass-mail mode: the body editor's selection and its own font, then the keyboard.
    void applyToBody(const QTextCharFormat& format);
    // The size box's text as a size; 0 when it is not a usable number.
    int chosenSize() const;

    Parts P;
    std::function<bool()> FMassMail;
    bool& FUpdating;
};
