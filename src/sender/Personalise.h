#pragma once
// Fills the template's placeholders for one recipient.
#include <QString>
#include <QStringList>

inline const QString kToNamePlaceholder = QStringLiteral("[$ToName]");
inline const QString kFrmNamePlaceholder = QStringLiteral("[$FrmName]");
inline const QString kFrmAddressPlaceholder = QStringLiteral("[$FrmAddress]");

// In order of precedence.
const QStringList& Honorifics();

// A recipient whose name already carries an honorific loses the one the
// template writes right after "[$ToName]", so it is not doubled.
QString PersonaliseBody(const QString& templateText, const QString& toName, const QString& toAddress,
                        const QString& fromName, const QString& fromAddress);
