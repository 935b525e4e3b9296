#pragma once
// Thunderbird cannot run here: a shell script placed as ThdrPath records the
// argument list of every start (one file per start, the arguments NUL
// separated) and a copy of the body file its message= field names, and waits
// a moment, as a compose request to a running Thunderbird does.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

struct TThunderbirdStandIn {
    QString script, calls;

    explicit TThunderbirdStandIn(const QString& folder)
        : script(QDir(folder).filePath("thunderbird")), calls(QDir(folder).filePath("calls"))
    {
        QDir().mkpath(calls);
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n"
                "n=$(ls '" + calls.toUtf8() + "' | grep -vc '[.]body$')\n"
                "printf '%s\\0' \"$@\" > '" + calls.toUtf8() + "/'$n\n"
                "m=$(printf '%s' \"$2\" | sed -n 's/.*,message=\\([^,]*\\).*/\\1/p')\n"
                "[ -n \"$m\" ] && cp \"$m\" '" + calls.toUtf8() + "/'$n.body\n"
                "sleep 0.2\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The argument list of each start, its body file's path shown as <BODY>.
    static QString WithoutBodyPath(QString compose)
    {
        return compose.replace(QRegularExpression(QStringLiteral(",message=[^,]*")), QStringLiteral(",message=<BODY>"));
    }
    // The body each start was given, in the order of the starts.
    QStringList bodies() const
    {
        QStringList out;
        for (int n = 0; n < starts().size(); ++n) {
            QFile f(QDir(calls).filePath(QString::number(n) + ".body"));
            out << (f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString());
        }
        return out;
    }

    // The argument lists, in the order of the starts.
    QList<QStringList> starts() const
    {
        QList<QStringList> out;
        for (int n = 0;; ++n) {
            QFile f(QDir(calls).filePath(QString::number(n)));
            if (!f.open(QIODevice::ReadOnly)) return out;
            QStringList args = QString::fromUtf8(f.readAll()).split(QChar(0));
            args.removeLast();  // after the last NUL
            out << args;
        }
    }
};
