/*
 * Wraps one plug-in library and calls its entry points Init, Active, Inactive and Fini by name.
 * The expected order is Load, CallInit, CallActive and CallInactive as often as needed, then
 * Unload, which makes the closing calls itself. Exceptions from the entry points stop here, while
 * Load and Unload report failure by throwing TZarnException.
 */
#include "TZarnPlugin.h"

#include "TZarnException.h"
#include "TZarnSytemConfig.h"
#include "ZarnPluginApi.h"

#include <QApplication>

namespace {

const char* configure(const char* text)
{
    // Owned by the client, valid until the next call on this thread.
    thread_local QByteArray expanded;
    const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
    const QString input = QString::fromUtf8(text ? text : "");
    // Without a configuration instance the text goes back unexpanded; null counts as empty text.
    expanded = (config ? config->ExpandMacros(input) : input).toUtf8();
    return expanded.constData();
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

TZarnPlugin::TZarnPlugin(QString name, QString fileName) : Name(std::move(name)), FileName(std::move(fileName)) {}

TZarnPlugin::~TZarnPlugin()
{
    // An exception leaving a destructor would end the program, so a failed unload is dropped here.
    try {
        if (Loaded)
            Unload();
    } catch (...) {
    }
}

void TZarnPlugin::Load()
{
    QString error;
    if (Loaded) {
        error = QStringLiteral("插件 ") + quoted(Name + QStringLiteral("（") + FileName + QStringLiteral("）")) +
                QStringLiteral(" 已经调入！");
    } else {
        auto library = std::make_unique<QLibrary>(FileName);
        // library_ is set only after a successful load, so the Call methods can take a null
        // library_ as not loaded.
        if (library->load())
            library_ = std::move(library);
        else
            error = QStringLiteral("加载插件失败： ") + quoted(FileName);
    }
    if (!error.isEmpty())
        throw TZarnException(QStringLiteral("加载插件失败： ") + quoted(error));
    Loaded = true;
}

void TZarnPlugin::Unload()
{
    if (!library_)
        return;
    // Inactive and Fini are code inside the library, so both must run before it is unloaded.
    if (Active)
        CallInactive();
    if (Loaded)
        CallFini(ParentWindow);
    const bool unloaded = library_->unload();
    const QString error = library_->errorString();
    // The state is cleared before the throw, so the destructor does not try to unload again; the
    // error text had to be read first.
    library_.reset();
    Loaded = false;
    if (!unloaded)
        throw TZarnException(QStringLiteral("卸载插件失败： ") + quoted(error));
}

int TZarnPlugin::CallInit(QWidget* mainWindow)
{
    auto init = library_ ? reinterpret_cast<ZarnPluginInit>(library_->resolve("Init")) : nullptr;
    // A missing entry point and one that throws both give -1.
    if (!init)
        return -1;
    try {
        return init(qobject_cast<QApplication*>(QCoreApplication::instance()), mainWindow, &configure);
    } catch (...) {
        return -1;
    }
}

QWidget* TZarnPlugin::CallActive(QWidget* parent)
{
    auto active = library_ ? reinterpret_cast<ZarnPluginActive>(library_->resolve("Active")) : nullptr;
    if (!active)
        return nullptr;
    try {
        QWidget* window = active(parent);
        // Set only when the call returns, even with a null window; otherwise Unload would call
        // Inactive without need.
        Active = true;
        return window;
    } catch (...) {
        return nullptr;
    }
}

void TZarnPlugin::CallInactive()
{
    auto inactive = library_ ? reinterpret_cast<ZarnPluginInactive>(library_->resolve("Inactive")) : nullptr;
    try {
        if (inactive)
            inactive();
    } catch (...) {
    }
    // Cleared even when the entry point is missing or throws.
    Active = false;
}

int TZarnPlugin::CallFini(QWidget* parent)
{
    auto fini = library_ ? reinterpret_cast<ZarnPluginFini>(library_->resolve("Fini")) : nullptr;
    if (!fini)
        return -1;
    try {
        return fini(parent);
    } catch (...) {
        return -1;
    }
}
