#include "backup/BackupNaming.h"

QString DelimiterText(int choice)
{
    switch (choice) {
    case 1: return QStringLiteral("-");
    case 2: return QStringLiteral(" ");
    case 3: return QString();
    default: return QStringLiteral("_");
    }
}

std::optional<QString> BackupFileName(const QString& entry, const TBackupNaming& naming)
{
    const QString name = entry.trimmed();
    const QString tag = naming.tag.trimmed();
    if (!tag.isEmpty() && name.startsWith(tag, Qt::CaseSensitive)) return std::nullopt;

    QString result = naming.header ? tag + naming.delimiter + name : name;
    if (naming.footer) {
        // The extension starts at the last dot of the last path element: a
        // dot in a folder of the tag is not one.
        const qsizetype dot = result.lastIndexOf(u'.');
        const qsizetype slash = result.lastIndexOf(u'/');
        const qsizetype split = dot > slash ? dot : result.size();
        result = result.left(split) + naming.delimiter + naming.date.toString(QStringLiteral("yyyyMMdd")) +
                 result.mid(split);
    }
    return result;
}
