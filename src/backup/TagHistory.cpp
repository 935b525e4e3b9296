/*
 * Keeps the tags in order of recent use: entering and leaving the box share one insert-at-front
 * step, which also removes a duplicate and trims the list.
 */
#include "backup/TagHistory.h"

QString TTagHistory::putFirst(const QString& text)
{
    FEntries.insert(0, text);
    // The search starts at 1 to skip the entry just inserted: [A, B, C] given B becomes [B, A, B,
    // C], then [B, A, C].
    const qsizetype later = FEntries.indexOf(text, 1);
    if (later > 0) FEntries.removeAt(later);
    while (FEntries.size() > kMaxTags) FEntries.removeAt(kMaxTags);
    return FEntries.first();
}

QString TTagHistory::enter(const QString& text)
{
    QString t = text.trimmed();
    for (const QString& gone : {QStringLiteral("＿"), QStringLiteral("_"), QStringLiteral(" ")}) t.remove(gone);
    if (t.isEmpty()) {
        if (FChosen >= 0 && FChosen < FEntries.size()) FEntries.removeAt(FChosen);
        return t;
    }
    return putFirst(t);
}

QString TTagHistory::leave(const QString& text)
{
    if (text.isEmpty()) return text;
    return putFirst(text);
}

QString TagWarning(const QString& text)
{
    return text.contains(QStringLiteral("安全")) ? QStringLiteral("安全は使いません") : QString();
}

TNamingEnables NamingEnables(bool header, bool footer)
{
    return {header, header || footer, footer};
}
