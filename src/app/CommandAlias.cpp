/*
 * Ties two actions by signals: the enabled state flows from target to alias, triggers flow back.
 */
#include "app/CommandAlias.h"

#include <QAction>

QAction* Alias(QAction* target, const QString& caption, QObject* parent)
{
    auto* alias = new QAction(caption, parent);
    alias->setObjectName(target->objectName() + "_Alias");
    alias->setEnabled(target->isEnabled());
    // With the alias as context, the link ends when it is deleted.
    QObject::connect(target, &QAction::changed, alias, [alias, target] { alias->setEnabled(target->isEnabled()); });
    QObject::connect(alias, &QAction::triggered, target, &QAction::trigger);
    return alias;
}
