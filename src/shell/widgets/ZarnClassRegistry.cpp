/*
 * Keeps a map from class names to factories and makes windows and frames by looking names up in
 * it. The two free functions treat an unknown name differently: CreateFormByName falls back to the
 * default class and throws if that yields nothing, while CreateFrameByClassName returns null.
 */
#include "ZarnClassRegistry.h"

#include "TZarnException.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> g_mainWindow;
// Stays true after the main window is deleted and g_mainWindow has turned null, so a later window
// never takes its place.
bool g_mainWindowMade = false;
} // namespace

ZarnClassRegistry& ZarnClassRegistry::Instance()
{
    static ZarnClassRegistry registry;
    return registry;
}

void ZarnClassRegistry::Register(const QString& className, Factory factory)
{
    // A second registration under the same name replaces the first.
    factories_[className] = std::move(factory);
}

void ZarnClassRegistry::Unregister(const QString& className)
{
    factories_.erase(className);
}

bool ZarnClassRegistry::IsRegistered(const QString& className) const
{
    return factories_.count(className) > 0;
}

QWidget* ZarnClassRegistry::Create(const QString& className, QWidget* owner) const
{
    const auto it = factories_.find(className);
    if (it == factories_.end())
        return nullptr;
    QWidget* widget = it->second(owner);
    // A name the factory has set itself is kept.
    if (widget && widget->objectName().isEmpty())
        widget->setObjectName(className);
    return widget;
}

QWidget* CreateFormByName(const QString& defaultClassName, const QString& className, QWidget* parent)
{
    const ZarnClassRegistry& registry = ZarnClassRegistry::Instance();
    const QString name = className.trimmed();
    QWidget* form = nullptr;
    if (!name.isEmpty() && registry.IsRegistered(name))
        form = registry.Create(name, parent);
    else
        form = registry.Create(defaultClassName, parent);
    if (!form)
        throw TZarnException(QStringLiteral("Class %1 not found").arg(defaultClassName));
    if (!g_mainWindowMade) {
        g_mainWindowMade = true;
        g_mainWindow = form;
    }
    return form;
}

QWidget* CreateFrameByClassName(const QString& defaultClassName, QWidget* owner, const QString& className)
{
    const QString name = className.isEmpty() ? defaultClassName : className;
    return ZarnClassRegistry::Instance().Create(name, owner);
}

QWidget* ApplicationMainWindow()
{
    return g_mainWindow;
}
