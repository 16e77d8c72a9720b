#pragma once

#include <QString>
#include <functional>
#include <map>

class QWidget;

// Window classes by name, so that the configuration and the module table can
// name the window to create. A build variant registers its class under the
// base class's name and so replaces it.
class FormClassRegistry {
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;

    static FormClassRegistry& Instance();

    void Register(const QString& className, Factory factory);
    bool IsRegistered(const QString& className) const;
    // Null when nothing is registered under the name.
    QWidget* Create(const QString& className, QWidget* parent = nullptr) const;

private:
    std::map<QString, Factory> factories_;
};

// The window of the class named `className`; a blank or unknown name gives the
// class registered under `defaultClassName`.
QWidget* CreateFormByName(const QString& defaultClassName, const QString& className, QWidget* parent = nullptr);
