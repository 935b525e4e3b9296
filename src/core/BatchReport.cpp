/*
 * Gathers box texts under the current file's name while collecting, or passes them straight to the
 * wrapped dialogs, and builds the closing report from them.
 */
#include "core/BatchReport.h"

void TBatchReport::add(const QString& name, const QString& reason)
{
    // Boxes speak to a person in front of them; one line of the report is enough.
    QString line = reason.trimmed();
    // CR LF goes first as a pair; otherwise its CR would stay in the line.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const TEntry entry{name, line};
    if (!FEntries.contains(entry)) FEntries.append(entry);
}

void TBatchReport::information(const QString& text)
{
    if (FCollecting) add(FCurrent, text);
    else FShown.information(text);
}

void TBatchReport::error(const QString& text)
{
    if (FCollecting) add(FCurrent, text);
    else FShown.error(text);
}

QString TBatchReport::text(const QString& summary) const
{
    QStringList lines{summary};
    if (!FEntries.isEmpty()) lines << QString() << QStringLiteral("登録できなかったメール:");
    for (int i = 0; i < FEntries.size() && i < kListed; ++i)
        lines << QStringLiteral("%1: %2").arg(FEntries[i].name, FEntries[i].reason);
    // With 53 entries the loop lists 50 and this line counts the other 3.
    if (FEntries.size() > kListed) lines << QStringLiteral("ほか %1 件").arg(FEntries.size() - kListed);
    return lines.join(QStringLiteral("\r\n"));
}
