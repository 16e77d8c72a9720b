#pragma once

// The plug-in host: plug-in classes live in shared libraries in the
// program's folder and are found by the metadata Qt's plug-in loader reads
// without running their code; only the ones the user selected (preference
// "plugin_selected") are started. Each gets the automation controller,
// packet subscriptions through packet proxies, its configuration call and
// its shutdown. GUI thread only.

#include "TJabberAuth.h"
#include "ZODIZID.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class TXMLTag;

namespace IMPlugin {
inline const QString CannotCreate = QStringLiteral("插件不能创建. (%1)");
inline const QString Unsupported = QStringLiteral("不支持的插件类型. (%1)");
inline const QString CannotStart = QStringLiteral("插件无法初始化. (%1)");
inline const QString CannotConfigure = QStringLiteral("插件无法初始化或配置。");
inline const QString DropQuestion = QStringLiteral("下次启动时不再启动该插件?");
inline const QString DropCaption = QStringLiteral("确认");
inline const QString SelectedPref = QStringLiteral("plugin_selected");
} // namespace IMPlugin

// One loaded plug-in.
struct TPlugin
{
    std::shared_ptr<IMIVOPlugin> Plugin;
};

// A plug-in's subscription to an event path or packet filter: while it
// lives, every matching event reaches the plug-in's Process.
class TPluginProxy
{
public:
    // Registers with the session and lists itself among the packet proxies.
    static TPluginProxy& Create(const QString& path, std::shared_ptr<IMIVOPlugin> callback);
    ~TPluginProxy();
    TPluginProxy(const TPluginProxy&) = delete;
    TPluginProxy& operator=(const TPluginProxy&) = delete;

    int ListenerId() const { return m_listenerId; }
    const QString& Path() const { return m_path; }
    const std::shared_ptr<IMIVOPlugin>& Plugin() const { return m_callback; }

private:
    TPluginProxy(const QString& path, std::shared_ptr<IMIVOPlugin> callback);
    void Callback(const QString& event, TXMLTag* tag);

    QString m_path;
    int m_listenerId = -1;
    std::shared_ptr<IMIVOPlugin> m_callback;
};

// The process-wide lists: loaded plug-ins by identifier in load order, and
// the packet proxies by the decimal text of their listener id.
struct TPluginLists
{
    std::vector<std::pair<QString, TPlugin>> Loaded;
    std::vector<std::pair<QString, std::unique_ptr<TPluginProxy>>> Proxies;
};
TPluginLists& PluginLists();

// Frees the proxy listed under the id (the decimal text of its listener
// id); unknown ids do nothing.
void FreePluginProxy(const QString& id);
// Frees every proxy of that plug-in (a D-Bus caller that left the bus).
void FreePluginProxiesOf(const IMIVOPlugin* plugin);

// A plug-in class found in a library.
struct TPluginClass
{
    QString Identifier;  // "<library name>.<class name>"
    QString ClassName;
    QString LibraryFile;
};

// The plug-in classes of one library, by its metadata; nothing for a file
// that is no plug-in library.
void ScanPluginDLL(const QString& path, std::vector<TPluginClass>& list);
// ScanPluginDLL for every library in the program's folder, in name order.
void FindPluginClasses(std::vector<TPluginClass>& list);
// The folder plug-in libraries are looked for in (the install root's bin/).
QString PluginFolder();

bool LoadPlugin(const QString& identifier);
void LoadSelectedPlugins();
void ConfigurePlugin(const QString& identifier);
void UnloadPlugins();

// An authentication agent that a plug-in provides.
class TExPluginAuth : public TJabberAuth
{
public:
    explicit TExPluginAuth(std::shared_ptr<IMIVOAuth> agent) : m_agent(std::move(agent)) {}
    void StartAuthentication() override;
    void CancelAuthentication() override;
    bool StartRegistration() override;
    void CancelRegistration() override;

private:
    std::shared_ptr<IMIVOAuth> m_agent;
};
