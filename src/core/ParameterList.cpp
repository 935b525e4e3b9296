/*
 * Builds the parameter list with one empty row per key, then finds rows by a linear search that
 * value() and setValue() both use. Rows are neither added nor removed after construction, so a
 * key's row index stays the same.
 */
#include "core/ParameterList.h"

const QStringList& TParameterList::Keys()
{
    static const QStringList keys = [] {
        QStringList k{"ExpFileName", "DLMTDStr1", "DLMTDStr2", "GPGPath", "ThdrPath",
                      "AutoView",    "WaitTime",  "ZOOM",      "ZoomFixed", "Reconnect",
                      "RemoveLF",    "FromDate",  "ToDate",    "Subject",   "SenderName"};
        // Rows 15 to 24, after the fifteen fixed names.
        for (int n = 1; n <= 10; ++n) k << QStringLiteral("MailAccount%1").arg(n);
        return k;
    }();
    return keys;
}

TParameterList::TParameterList()
{
    for (const QString& key : Keys()) FRows.append({key, QString()});
}

int TParameterList::indexOf(const QString& key) const
{
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].first.compare(key, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString TParameterList::value(const QString& key) const
{
    const int i = indexOf(key);
    return i < 0 ? QString() : FRows[i].second;
}

void TParameterList::setValue(const QString& key, const QString& value)
{
    const int i = indexOf(key);
    if (i >= 0) FRows[i].second = value;
}
