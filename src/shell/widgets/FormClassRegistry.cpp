/*
 * Keeps one process-wide map from class names to factories and creates windows from it, falling
 * back to a default class for an unknown name. Classes must be registered before they are asked
 * for.
 */
#include "FormClassRegistry.h"

#include "TZarnException.h"

#include <QWidget>

FormClassRegistry& FormClassRegistry::Instance()
{
    static FormClassRegistry registry;
    return registry;
}

void FormClassRegistry::Register(const QString& className, Factory factory)
{
    // Registering a name again replaces its factory.
    factories_[className] = std::move(factory);
}

bool FormClassRegistry::IsRegistered(const QString& className) const
{
    return factories_.count(className) > 0;
}

QWidget* FormClassRegistry::Create(const QString& className, QWidget* parent) const
{
    const auto it = factories_.find(className);
    if (it == factories_.end())
        return nullptr;
    QWidget* form = it->second(parent);
    // A name the factory gave the window is kept.
    if (form && form->objectName().isEmpty())
        form->setObjectName(className);
    return form;
}

QWidget* CreateFormByName(const QString& defaultClassName, const QString& className, QWidget* parent)
{
    const FormClassRegistry& registry = FormClassRegistry::Instance();
    const QString name = className.trimmed();
    // A registered name settles the choice: if its factory returns null, so does this function,
    // without trying the default.
    if (!name.isEmpty() && registry.IsRegistered(name))
        return registry.Create(name, parent);
    if (QWidget* form = registry.Create(defaultClassName, parent))
        return form;
    // Also reached when the default's factory exists but returns null.
    throw TZarnException(QStringLiteral("No window class is registered under '%1'").arg(defaultClassName));
}
