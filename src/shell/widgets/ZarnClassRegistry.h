#pragma once

#include <QString>
#include <functional>
#include <map>

class QWidget;

// Window and frame classes by name, so that the configuration and the module
// table can name what to create. A build variant registers its class under
// the base class's name and so replaces it. Classes are registered by the
// registerClasses() functions that main() calls, variants after their bases.
class ZarnClassRegistry {
public:
    using Factory = std::function<QWidget*(QWidget* owner)>;

    static ZarnClassRegistry& Instance();

    void Register(const QString& className, Factory factory);
    // Removes the class registered under the name; nothing when none is. A
    // variant takes over a base name by unregistering it and registering its
    // own class there.
    void Unregister(const QString& className);
    bool IsRegistered(const QString& className) const;
    // Null when nothing is registered under the name.
    QWidget* Create(const QString& className, QWidget* owner = nullptr) const;

private:
    std::map<QString, Factory> factories_;
};

// The window of the class named `className`; a blank or unknown name gives the
// class registered under `defaultClassName`, and when that is not registered
// either, a TZarnException. The first window made here is the application's
// main window.
QWidget* CreateFormByName(const QString& defaultClassName, const QString& className, QWidget* parent = nullptr);

// A frame of the class named `className` (blank: the default class) owned by
// `owner`; null when that name is not registered.
QWidget* CreateFrameByClassName(const QString& defaultClassName, QWidget* owner, const QString& className);

// The first window CreateFormByName made, while it exists.
QWidget* ApplicationMainWindow();
