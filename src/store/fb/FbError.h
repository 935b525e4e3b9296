#pragma once
// What a Firebird call said when it failed: the engine's own text (never
// empty) and the error codes, which tell a lock timeout, a duplicate key or
// a lost connection apart without reading the text.
#include <QList>
#include <QString>
#include <ibase.h>

struct TFbError {
    QString text;
    QList<long> codes;
    bool isSet() const { return !text.isEmpty(); }
    bool has(long code) const { return codes.contains(code); }
};

// The gds codes of a status vector (its isc_arg_gds entries).
QList<long> FbErrorCodes(const ISC_STATUS* status);
// Every line fb_interpret gives for the vector, joined; when it gives none,
// the codes themselves, so the text is never empty.
QString FbErrorText(const ISC_STATUS* status);
TFbError FbError(const ISC_STATUS* status);
// An error raised on our side of the call (a value that does not convert).
TFbError FbClientError(const QString& text);
