/*
 * Converts between the runs of a TRtfDocument, where a line feed ends a paragraph, and the blocks
 * of a QTextDocument. Bold, italic, underline, size, colour and the first font family are carried
 * both ways.
 */
#include "sender/ui/RtfTextDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

void RtfToTextDocument(const TRtfDocument& rtf, QTextDocument* doc)
{
    doc->clear();
    QTextCursor cursor(doc);
    for (const TRtfRun& run : rtf.runs) {
        QTextCharFormat f;
        f.setFontWeight(run.format.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(run.format.italic);
        f.setFontUnderline(run.format.underline);
        // Sizes are kept in half points: 21 becomes 10.5 pt here, and TextDocumentToRtf doubles it
        // back to 21.
        f.setFontPointSize(run.format.halfPoints / 2.0);
        if (run.format.color >= 0) f.setForeground(QColor::fromRgb(QRgb(run.format.color)));
        if (!run.format.font.isEmpty()) f.setFontFamilies({run.format.font});
        // A paragraph end starts a new block; a final one adds no empty block.
        QString text = run.text;
        const QStringList parts = text.split(u'\n');
        for (int i = 0; i < parts.size(); ++i) {
            // A last run "a\nb\n" splits into "a", "b" and "": a block is inserted before "b" but
            // not for the "". In an earlier run the trailing "" does open a block, which the next
            // run's text fills.
            if (i > 0 && !(i == parts.size() - 1 && parts[i].isEmpty() && &run == &rtf.runs.last())) cursor.insertBlock();
            if (!parts[i].isEmpty()) cursor.insertText(parts[i], f);
        }
    }
}

TRtfDocument TextDocumentToRtf(const QTextDocument* doc)
{
    TRtfDocument out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        TRtfFormat last;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            const QTextCharFormat cf = frag.charFormat();
            TRtfFormat f;
            f.bold = cf.fontWeight() >= QFont::Bold;
            f.italic = cf.fontItalic();
            f.underline = cf.fontUnderline();
            if (cf.fontPointSize() > 0) f.halfPoints = qRound(cf.fontPointSize() * 2);
            // The mask drops the alpha byte, so opaque red 0xFFFF0000 is stored as 0xFF0000 and
            // stays non-negative; RtfToTextDocument skips negative colours.
            if (cf.hasProperty(QTextFormat::ForegroundBrush)) f.color = cf.foreground().color().rgb() & 0xFFFFFF;
            const QStringList families = cf.fontFamilies().toStringList();
            if (!families.isEmpty()) f.font = families.first();
            out.append(frag.text(), f);
            last = f;
        }
        // Every block gets a line feed, the last one too, in the format of its last fragment, or
        // the default format if the block is empty. RtfToTextDocument adds no block for the final
        // one, so a round trip does not grow the text.
        out.append(QStringLiteral("\n"), last);
    }
    return out;
}
