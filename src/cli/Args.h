#pragma once
// A command's arguments: options are taken out by name, what is left are the
// positional arguments. Every problem is remembered, so a command checks its
// arguments completely before it opens anything.
#include <QStringList>

class TCliArgs {
public:
    explicit TCliArgs(QStringList args) : FArgs(std::move(args)) {}

    // "--name VALUE": the value, or defaultValue when the option is absent.
    QString value(const QString& name, const QString& defaultValue = QString());
    bool has(const QString& name) const { return FArgs.contains(name); }
    // Every "--name VALUE" of a repeatable option, in order.
    QStringList values(const QString& name);
    // "--name" without a value.
    bool flag(const QString& name);
    // What is left; an option nobody took is an error.
    QStringList positional();

    bool ok() const { return FError.isEmpty(); }
    QString error() const { return FError; }
    void fail(const QString& error)
    {
        if (FError.isEmpty()) FError = error;
    }

private:
    QStringList FArgs;
    QString FError;
};
