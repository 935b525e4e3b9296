#pragma once
// The name of a named MAPI property: a property set GUID with a number or a string.
#include <QString>
#include <QUuid>
#include <QtGlobal>

enum class TTnefNameIdKind : quint8 { ikId, ikName };

class TTnefPropertyName {
public:
    TTnefPropertyName(TTnefNameIdKind AKind, const QString& AName, const QUuid& AGuid, qint32 AId);

    TTnefNameIdKind Kind() const { return FKind; }
    QString Name() const { return FName; }
    QUuid Guid() const { return FGuid; }
    qint32 Id() const { return FId; }

    // 16 bytes in the Windows layout: first three fields little-endian.
    static QUuid GuidFromBytes(const QByteArray& bytes);

private:
    QString FName;
    qint32 FId;
    TTnefNameIdKind FKind;
    QUuid FGuid;
};
