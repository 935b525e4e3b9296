/*
 * Turns choices in the name, size and colour boxes into character formats and merges them into the
 * viewer, or into the body editor while FMassMail() is true. In mass-mail mode the choices are
 * also kept in held. The other way round, a selection change in either editor is shown in the name
 * and size boxes, with FUpdating raised meanwhile; the colour box does not follow selections.
 * After a choice is applied or a list closes, the focus goes to the editor in use.
 */
#include "app/FontBar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

namespace {
struct TNamedColour {
    const char* name;
    // Written as 0xRRGGBB, unlike the box's item data. QColor(QRgb) ignores the alpha byte, so
    // these colours come out opaque.
    QRgb rgb;
};
// The standard sixteen, then the extended four.
const TNamedColour kColours[] = {
    {"黒", 0x000000},       {"栗色", 0x800000},     {"緑", 0x008000},         {"オリーブ", 0x808000},
    {"紺", 0x000080},       {"紫", 0x800080},       {"青緑", 0x008080},       {"灰色", 0x808080},
    {"銀色", 0xC0C0C0},     {"赤", 0xFF0000},       {"ライム", 0x00FF00},     {"黄", 0xFFFF00},
    {"青", 0x0000FF},       {"赤紫", 0xFF00FF},     {"水色", 0x00FFFF},       {"白", 0xFFFFFF},
    {"マネーグリーン", 0xC0DCC0}, {"スカイブルー", 0xA6CAF0}, {"クリーム", 0xFFFBF0}, {"ミディアムグレー", 0xA4A0A0},
};

QIcon Swatch(const QColor& colour)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    painter.setBrush(colour.isValid() ? QBrush(colour) : QBrush(Qt::NoBrush));
    // The pen adds a pixel at the right and bottom, so 13 fills the 14-pixel square. An invalid
    // colour leaves it empty with a diagonal across.
    painter.drawRect(0, 0, 13, 13);
    if (!colour.isValid()) painter.drawLine(0, 13, 13, 0);
    return QIcon(pixmap);
}

void SelectSize(QComboBox* box, qreal pointSize)
{
    // Rounded to whole points: 10.5 is looked up, and shown, as 11.
    const QString text = QString::number(qRound(pointSize));
    const int index = box->findText(text);
    box->setCurrentIndex(index);
    // A size that is not listed selects no entry but is still shown.
    if (index < 0) box->setEditText(text);
}
// An editor's own font and text colour: what shows where no character
// carries attributes of its own.
void MergeIntoDefaults(QWidget* editor, const QTextCharFormat& format)
{
    QFont font = editor->font();
    // Takes over only what the format carries, so a colour choice leaves the font alone and a size
    // choice keeps the family.
    if (format.hasProperty(QTextFormat::FontFamilies)) font.setFamilies(format.fontFamilies().toStringList());
    if (format.hasProperty(QTextFormat::FontPointSize)) font.setPointSizeF(format.fontPointSize());
    editor->setFont(font);
    if (format.hasProperty(QTextFormat::ForegroundBrush)) {
        QPalette palette = editor->palette();
        palette.setColor(QPalette::Text, format.foreground().color());
        editor->setPalette(palette);
    }
}
} // namespace

QColor ColourFromBgr(quint32 bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// Red goes into the lowest byte: 栗色, 0x800000 in the table, becomes 0x000080. Alpha is dropped,
// and an invalid colour gives 0.
quint32 BgrFromColour(const QColor& colour)
{
    return quint32(colour.red()) | (quint32(colour.green()) << 8) | (quint32(colour.blue()) << 16);
}

void FillColourBox(QComboBox* box)
{
    box->clear();
    box->addItem(Swatch(QColor()), QStringLiteral("既定"), 0u);
    for (const TNamedColour& c : kColours)
        box->addItem(Swatch(QColor(c.rgb)), QString::fromUtf8(c.name), BgrFromColour(QColor(c.rgb)));
}

int ColourBoxIndexOf(const QComboBox* box, quint32 bgr)
{
    // Both 既定 and 黒 carry 0 as data, so a stored black also comes back as the first entry.
    if (bgr == 0) return 0;
    const int index = box->findData(bgr);
    return index < 0 ? 0 : index;
}

// Searched by name, because a search for black's value 0 would stop at 既定.
int ColourBoxBlackIndex(const QComboBox* box) { return box->findText(QStringLiteral("黒")); }

TFontBar::TFontBar(const Parts& parts, std::function<bool()> massMailMode, bool& updating, QObject* parent)
    : QObject(parent), P(parts), FMassMail(std::move(massMailMode)), FUpdating(updating)
{
    // Must come before lineEdit() is used below: a box that is not editable has none.
    P.size->setEditable(true);
    P.size->setInsertPolicy(QComboBox::NoInsert);
    // nameChosen applies the font, then nameClicked records it in held and sets the focus, in both
    // modes.
    connect(P.name, qOverload<int>(&QComboBox::activated), this, [this] {
        nameChosen();
        nameClicked();
    });
    connect(P.size, qOverload<int>(&QComboBox::activated), this, [this] { sizeChanged(); });
    // Typed sizes count once the user is done with them (Enter or leaving
    // the box), not at every key.
    connect(P.size->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // Leaving the box untouched also ends editing; only text the user changed counts. The flag
        // is cleared before sizeChanged because that moves the focus, which can end editing a
        // second time.
        if (!P.size->lineEdit()->isModified()) return;
        P.size->lineEdit()->setModified(false);
        sizeChanged();
    });
    connect(P.colour, qOverload<int>(&QComboBox::activated), this, [this] { colourChanged(); });
    // The filter sits on the popup frame around each list, whose hiding marks the list as closed.
    for (QComboBox* box : {static_cast<QComboBox*>(P.name), P.size, P.colour})
        box->view()->parentWidget()->installEventFilter(this);
    connect(P.viewer, &QPlainTextEdit::selectionChanged, this, [this] { showViewerSelection(); });
    connect(P.body, &QTextEdit::selectionChanged, this, [this] { showBodySelection(); });
}

bool TFontBar::eventFilter(QObject* watched, QEvent* event)
{
    // The drop-down's list closing: the editor becomes the window's focus
    // widget now, so the window hands it the keyboard once it is active again.
    if (event->type() == QEvent::Hide) dropDownClosed();
    return QObject::eventFilter(watched, event);
}

QTextCharFormat TFontBar::currentAttributes() const
{
    QTextCharFormat format;
    format.setFont(P.viewer->font());
    format.setForeground(P.viewer->palette().color(QPalette::Text));
    const QTextCursor cursor = P.viewer->textCursor();
    // The selection's own properties win and the view's defaults fill the rest.
    if (cursor.hasSelection()) format.merge(cursor.charFormat());
    return format;
}

void TFontBar::mergeCurrentAttributes(const QTextCharFormat& format)
{
    QTextCursor cursor = P.viewer->textCursor();
    if (cursor.hasSelection()) {
        cursor.mergeCharFormat(format);
        return;
    }
    // Nothing selected: the view's defaults, which are what is stored.
    MergeIntoDefaults(P.viewer, format);
}

void TFontBar::applyToBody(const QTextCharFormat& format)
{
    // Changes the selection or, without one, the text typed next; the editor's defaults change in
    // both cases.
    P.body->mergeCurrentCharFormat(format);
    MergeIntoDefaults(P.body, format);
    P.body->setFocus();
}

void TFontBar::setCurrentColour(const QColor& colour)
{
    QTextCharFormat format;
    // The first entry gives the look's own text colour back.
    format.setForeground(colour.isValid() ? colour : QApplication::palette().color(QPalette::Text));
    mergeCurrentAttributes(format);
}

void TFontBar::showFont(const QFont& font)
{
    P.name->setCurrentFont(font);
    SelectSize(P.size, font.pointSizeF());
}

void TFontBar::showViewerSelection()
{
    FUpdating = true;
    showFont(currentAttributes().font());
    FUpdating = false;
}

void TFontBar::showBodySelection()
{
    // A character format holds only what was set on it. Text with just a size of its own shows
    // that size with the body font's name.
    QFont font = P.body->currentCharFormat().font().resolve(P.body->font());
    FUpdating = true;
    showFont(font);
    FUpdating = false;
}

int TFontBar::chosenSize() const
{
    bool ok = false;
    const int size = P.size->currentText().trimmed().toInt(&ok);
    // Accepts whole numbers from 1 to 1638: " 12 " gives 12, while "10.5", "0", "2000" and an
    // empty box give 0.
    return ok && size > 0 && size <= 1638 ? size : 0;
}

QColor TFontBar::chosenColour() const
{
    // No entry (-1) and 既定 (0) both give an invalid colour, which the callers turn into the
    // palette's text colour.
    if (P.colour->currentIndex() <= 0) return {};
    return ColourFromBgr(P.colour->currentData().toUInt());
}

void TFontBar::focusEditor()
{
    if (FMassMail()) P.body->setFocus();
    else P.viewer->setFocus();
}

void TFontBar::nameChosen()
{
    const QString name = P.name->currentText();
    QTextCharFormat format;
    format.setFontFamilies({name});
    if (FMassMail()) {
        // With no usable size in the box, held keeps its last one.
        if (const int size = chosenSize()) held.size = size;
        held.name = name;
        return applyToBody(format);
    }
    // Holds back only the write to the viewer; the mass-mail branch has already returned.
    if (FUpdating) return;
    mergeCurrentAttributes(format);
    P.viewer->setFocus();
}

void TFontBar::nameClicked()
{
    // Also reached outside mass-mail mode, where nameChosen leaves held untouched, so held follows
    // the name box in both modes.
    if (const int size = chosenSize()) held.size = size;
    held.name = P.name->currentText();
    focusEditor();
}

void TFontBar::sizeChanged()
{
    const int size = chosenSize();
    if (!size) return;  // free text that is no size changes nothing
    QTextCharFormat format;
    format.setFontPointSize(size);
    if (FMassMail()) {
        held.size = size;
        return applyToBody(format);
    }
    if (FUpdating) return;
    mergeCurrentAttributes(format);
    P.viewer->setFocus();
}

void TFontBar::colourChanged()
{
    if (FMassMail()) {
        if (const int size = chosenSize()) held.size = size;
        const QColor colour = chosenColour();
        // Kept invalid for 既定, so held can still tell it from a named colour, while the body gets
        // the palette's actual text colour.
        held.colour = colour;
        QTextCharFormat format;
        format.setForeground(colour.isValid() ? colour : QApplication::palette().color(QPalette::Text));
        return applyToBody(format);
    }
    if (FUpdating) return;
    setCurrentColour(chosenColour());
    P.viewer->setFocus();
}

// Runs even when a list closes without a choice, so the keyboard returns to the editor either way.
void TFontBar::dropDownClosed() { focusEditor(); }
