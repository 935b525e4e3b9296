#include "app/ProgressiveText.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

namespace {
constexpr int kFirstLines = 2000;
constexpr int kChunkLines = 10000;

// Offset just past the n-th line break from start, or the end of text.
qsizetype AfterLines(const QString& text, qsizetype start, int n)
{
    qsizetype at = start;
    for (int i = 0; i < n; ++i) {
        at = text.indexOf('\n', at);
        if (at < 0) return text.size();
        ++at;
    }
    return at;
}
} // namespace

TProgressiveText::TProgressiveText(QPlainTextEdit* view) : QObject(view), FView(view)
{
    // A read-only view never needs its edits undone; keeping them costs time.
    FView->setUndoRedoEnabled(false);
}

void TProgressiveText::setText(const QString& text)
{
    ++FGeneration;
    const qsizetype firstEnd = AfterLines(text, 0, kFirstLines);
    if (firstEnd >= text.size()) {
        FRest.clear();
        FOffset = 0;
        FView->setPlainText(text);
        return;
    }
    // The first screenful ends before its last line break, which the next
    // chunk supplies as the paragraph separator.
    FView->setPlainText(text.left(firstEnd - 1));
    FRest = text;
    FOffset = firstEnd - 1;
    QTimer::singleShot(0, this, [this, generation = FGeneration] {
        if (generation == FGeneration) appendChunk();
    });
}

void TProgressiveText::appendChunk()
{
    if (!pending()) return;
    const qsizetype end = AfterLines(FRest, FOffset + 1, kChunkLines);
    const qsizetype stop = end >= FRest.size() ? FRest.size() : end - 1;
    QTextCursor cursor(FView->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(FRest.mid(FOffset, stop - FOffset));
    FOffset = stop;
    if (!pending()) {
        FRest.clear();
        FOffset = 0;
        return;
    }
    QTimer::singleShot(0, this, [this, generation = FGeneration] {
        if (generation == FGeneration) appendChunk();
    });
}

void TProgressiveText::finish()
{
    while (pending()) appendChunk();
}

void TProgressiveText::clear()
{
    ++FGeneration;
    FRest.clear();
    FOffset = 0;
    if (!FView->document()->isEmpty()) FView->clear();  // clearing relays the view out
}

QString TProgressiveText::text()
{
    finish();
    return FView->toPlainText();
}
