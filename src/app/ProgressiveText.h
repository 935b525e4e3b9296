#pragma once
// Fills a read-only text view in steps: the first screenful at once, the
// rest in chunks from the event loop, so a body of 100,000 lines shows
// without holding the window up. Anything that needs the whole text calls
// text(), which finishes the filling first.
#include <QObject>
#include <QString>

class QPlainTextEdit;

class TProgressiveText : public QObject {
    Q_OBJECT
public:
    explicit TProgressiveText(QPlainTextEdit* view);

    void setText(const QString& text);
    void clear();
    // The whole text, after any pending part has been added.
    QString text();
    // Adds whatever is still pending.
    void finish();
    bool pending() const { return FOffset < FRest.size(); }

private:
    void appendChunk();

    QPlainTextEdit* FView;
    QString FRest;
    qsizetype FOffset = 0;
    quint64 FGeneration = 0;  // a new text cancels the chunks of the old one
};
