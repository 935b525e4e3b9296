/*
 * Options are cut out of one shared list as they are read, so a command takes its named options
 * first and calls positional() last. Problems go through fail(), which keeps only the first.
 */
#include "cli/Args.h"

QString TCliArgs::value(const QString& name, const QString& defaultValue)
{
    const qsizetype i = FArgs.indexOf(name);
    if (i < 0) return defaultValue;
    if (i + 1 >= FArgs.size()) {
        fail(name + QStringLiteral(" needs a value"));
        FArgs.remove(i);
        return defaultValue;
    }
    const QString v = FArgs.at(i + 1);
    FArgs.remove(i, 2);
    // The first pair is already gone, so a name still found is a repeat: "--db a --db b" returns a
    // and leaves an error.
    if (FArgs.contains(name)) fail(name + QStringLiteral(" is given twice"));
    return v;
}

QStringList TCliArgs::values(const QString& name)
{
    QStringList out;
    // Each search restarts at the front, because the removal has shifted the indexes.
    for (qsizetype i = FArgs.indexOf(name); i >= 0; i = FArgs.indexOf(name)) {
        if (i + 1 >= FArgs.size()) {
            fail(name + QStringLiteral(" needs a value"));
            FArgs.remove(i);
            break;
        }
        out << FArgs.at(i + 1);
        FArgs.remove(i, 2);
    }
    return out;
}

bool TCliArgs::flag(const QString& name)
{
    return FArgs.removeAll(name) > 0;
}

QStringList TCliArgs::positional()
{
    QStringList out;
    bool literal = false;  // after "--" every argument is a name
    for (const QString& a : FArgs) {
        if (!literal && a == QLatin1String("--")) {
            literal = true;
            continue;
        }
        if (!literal && a.startsWith(QLatin1String("--"))) fail(QStringLiteral("unknown option: ") + a);
        else out << a;
    }
    FArgs.clear();
    return out;
}
