#pragma once
// One line of the mass-mail address list and what it means: the address, the
// display name and the character set chosen by an option symbol (">U", ">J").
#include <QString>

struct TAddressLine {
    QString address;
    QString name;
    QString charset;  // "UTF-8", "ISO-2022-JP" or empty (the sending method's default)
};

inline const QString kCharsetUtf8 = QStringLiteral("UTF-8");
inline const QString kCharsetJis = QStringLiteral("ISO-2022-JP");

TAddressLine ParseAddressLine(const QString& line);

// An address a server takes as it is: local@domain in ASCII, the local part
// a dot-atom or a quoted string, the domain a host name. ParseAddressLine
// does not check; the pre-flight before a run does.
bool IsMailboxAddress(const QString& address);
