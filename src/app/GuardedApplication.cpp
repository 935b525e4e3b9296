#include "app/GuardedApplication.h"

#include "core/Dialogs.h"

#include <exception>

bool TGuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        report(QString::fromUtf8(e.what()));
    } catch (...) {
        report(QStringLiteral("予期しないエラーが発生しました"));
    }
    return false;
}

void TGuardedApplication::report(const QString& text)
{
    ++FUncaught;
    // An error with no text of its own still gets a line the user can read.
    if (FReport) FReport->error(text.isEmpty() ? QStringLiteral("予期しないエラーが発生しました") : text);
}
