/*
 * Turns a Firebird status vector into a TFbError that holds readable text and the gds codes. When
 * the engine has no text, the codes stand in for it, and failing that a fixed phrase, because
 * isSet() judges by the text alone.
 */
#include "store/fb/FbError.h"

QList<long> FbErrorCodes(const ISC_STATUS* status)
{
    // The vector is a list of (kind, value) pairs, and a counted string
    // takes a third slot; the error codes are the values of isc_arg_gds.
    QList<long> codes;
    // A null status gives an empty list.
    for (const ISC_STATUS* p = status; p && *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        const ISC_STATUS value = *p++;
        // A gds entry with the value 0 means success and is no code.
        if (kind == isc_arg_gds && value) codes << static_cast<long>(value);
        if (kind == isc_arg_cstring) ++p;
    }
    return codes;
}

QString FbErrorText(const ISC_STATUS* status)
{
    QString text;
    char buf[1024];
    const ISC_STATUS* p = status;
    // fb_interpret moves p to the next message on each call and returns 0 after the last one.
    while (p && fb_interpret(buf, sizeof buf, &p)) {
        const QString line = QString::fromUtf8(buf).trimmed();
        if (line.isEmpty()) continue;
        if (!text.isEmpty()) text += QStringLiteral(" - ");
        text += line;
    }
    if (!text.isEmpty()) return text;
    QStringList codes;
    for (long c : FbErrorCodes(status)) codes << QString::number(c);
    return codes.isEmpty() ? QStringLiteral("Firebird error (no details)")
                           : QStringLiteral("Firebird error ") + codes.join(QStringLiteral(", "));
}

TFbError FbError(const ISC_STATUS* status)
{
    return {FbErrorText(status), FbErrorCodes(status)};
}

TFbError FbClientError(const QString& text)
{
    return {text.isEmpty() ? QStringLiteral("Firebird client error") : text, {}};
}
