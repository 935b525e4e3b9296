/*
 * Runs gfix as a child process and reads its verdict from the text it prints. ValidateStore builds
 * the arguments and environment, waits for the end and has CountValidationSummary add up the
 * totals.
 */
#include "store/StoreValidation.h"

#include "store/StoreLogin.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

void CountValidationSummary(const QString& output, int* errors, int* warnings)
{
    static const QRegularExpression line(QStringLiteral("Number of [a-z ]+ (errors|warnings)\\s*:\\s*(\\d+)"));
    *errors = 0;
    *warnings = 0;
    // Lines of the same kind are added up: "Number of record level errors : 2" and "Number of
    // index page errors : 1" give 3 errors.
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        (m.captured(1) == QLatin1String("errors") ? *errors : *warnings) += m.captured(2).toInt();
    }
}

TStoreValidation ValidateStore(const TConnectionTarget& target, const QString& gfixProgram)
{
    TStoreValidation v;
    const QStringList args{QStringLiteral("-validate"), QStringLiteral("-full"), QStringLiteral("-no_update"),
                           target.connectString()};
    QProcess proc;
    // Error output is merged in, so a refusal reaches v.output just as the summary does.
    proc.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!target.embedded) {
        const TStoreLogin admin = ResolveStoreLogin(TLoginKind::Administrator, target.host, QStringLiteral("SYSDBA"));
        // Passed by environment, the password does not show on the command line. An empty value is
        // not set, so one inherited from this process stays in force.
        if (!admin.user.isEmpty()) env.insert(QStringLiteral("ISC_USER"), admin.user);
        if (!admin.password.isEmpty()) env.insert(QStringLiteral("ISC_PASSWORD"), admin.password);
    }
    proc.setProcessEnvironment(env);
    proc.start(gfixProgram.trimmed(), args);
    // The wait has no time limit, since a full check of a large file can outlast the default of 30
    // seconds. On failure ran stays false and the counts stay zero.
    if (!proc.waitForStarted() || !proc.waitForFinished(-1)) {
        v.output = QStringLiteral("%1: %2").arg(gfixProgram, proc.errorString());
        return v;
    }
    v.output = QString::fromLocal8Bit(proc.readAll()).trimmed();
    CountValidationSummary(v.output, &v.errors, &v.warnings);
    // gfix says nothing of a clean file; anything else without a summary is
    // its refusal (the file in use, no such file, a refused login).
    v.ran = proc.exitStatus() == QProcess::NormalExit &&
            (v.output.isEmpty() || v.output.contains(QLatin1String("Summary of validation errors")));
    return v;
}
