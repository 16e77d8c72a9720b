/*
 * Finds plug-in classes through library metadata, creates and starts the selected ones, and links
 * them to the session's events. LoadPlugin turns an identifier into an object by way of
 * CreatePluginObject and enters it in the shared lists; TPluginProxy passes session events on to a
 * plug-in's Process. Calls into a plug-in may come back here and change those lists, so entries
 * are taken out, or their pointers copied, before foreign code runs. UnloadPlugins ends the
 * subscriptions first and then shuts the plug-ins down. TExPluginAuth forwards the session's
 * authentication calls to an agent object.
 */
#include "TPluginHost.h"

#include "AutomationGuard.h"
#include "IMConstants.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TMivoController.h"
#include "TPrefController.h"
#include "TXMLTag.h"
#include "TZarnGlobals.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>
#include <algorithm>

using Automation::Check;

namespace {

const QString MetadataKey = QStringLiteral("ZODIZID");

// Libraries stay loaded until the process ends: a plug-in may have handed
// out objects whose code lives in them.
std::vector<std::unique_ptr<QPluginLoader>>& Loaders()
{
    static std::vector<std::unique_ptr<QPluginLoader>> loaders;
    return loaders;
}

void Toast(const QString& text)
{
    TMessagingWindows::Current().ShowToast(text, IMConst::ToastImage);
}

// Makes the object of a plug-in class; nullptr when the class is unknown
// or its library does not make it.
std::shared_ptr<IMIVOObject> CreatePluginObject(const QString& identifier)
{
    // The folder is scanned anew at each call, so a library added while the program runs is found.
    // If two libraries yield the same identifier, the first by file name wins.
    std::vector<TPluginClass> classes;
    FindPluginClasses(classes);
    const auto found = std::find_if(classes.begin(), classes.end(), [&](const TPluginClass& c) { return c.Identifier == identifier; });
    if (found == classes.end())
        return nullptr;
    auto loader = std::make_unique<QPluginLoader>(found->LibraryFile);
    // This is where the library's own code first runs. The result is null both when loading fails
    // and when the library's root object is not a factory.
    auto* factory = qobject_cast<IMIVOPluginFactory*>(loader->instance());
    if (!factory) {
        qWarning("plug-in library %s: %s", qUtf8Printable(found->LibraryFile), qUtf8Printable(loader->errorString()));
        return nullptr;
    }
    std::shared_ptr<IMIVOObject> object = factory->CreateObject(found->ClassName);
    // The loader is kept even if the factory returned no object, since the library's code has
    // already run.
    Loaders().push_back(std::move(loader));
    return object;
}

} // namespace

TPluginLists& PluginLists()
{
    static TPluginLists lists;
    return lists;
}

// --- Packet proxies -----------------------------------------------------

TPluginProxy::TPluginProxy(const QString& path, std::shared_ptr<IMIVOPlugin> callback)
    : m_path(path), m_callback(std::move(callback))
{
}

TPluginProxy& TPluginProxy::Create(const QString& path, std::shared_ptr<IMIVOPlugin> callback)
{
    TJabberSession& session = Automation::Session();
    // The session's callback holds the raw pointer, which stays valid when ownership moves into
    // the list, because the proxy itself does not move on the heap. The listing comes last because
    // its key is the id that registration returns: id 17 is listed as "17".
    std::unique_ptr<TPluginProxy> proxy(new TPluginProxy(path, std::move(callback)));
    TPluginProxy* raw = proxy.get();
    raw->m_listenerId = session.RegisterCallback(path, [raw](const QString& event, TXMLTag* tag) { raw->Callback(event, tag); });
    PluginLists().Proxies.emplace_back(QString::number(raw->m_listenerId), std::move(proxy));
    return *raw;
}

TPluginProxy::~TPluginProxy()
{
    // The session may already be gone when a proxy dies, and an id of -1 means that registration
    // never completed.
    if (MainSession && m_listenerId != -1)
        MainSession->UnRegisterCallback(m_listenerId);
}

void TPluginProxy::Callback(const QString& event, TXMLTag* tag)
{
    // Keeps the plug-in alive even when its call unregisters this proxy.
    const std::shared_ptr<IMIVOPlugin> plugin = m_callback;
    // An event without a tag reaches the plug-in with an empty XML text.
    Check(plugin->Process(m_path, event, tag ? tag->XML() : QString()));
}

void FreePluginProxy(const QString& id)
{
    auto& proxies = PluginLists().Proxies;
    const auto it = std::find_if(proxies.begin(), proxies.end(), [&](const auto& entry) { return entry.first == id; });
    if (it == proxies.end())
        return;
    // Out of the list first: the destructor may run listeners' code.
    std::unique_ptr<TPluginProxy> proxy = std::move(it->second);
    proxies.erase(it);
}

void FreePluginProxiesOf(const IMIVOPlugin* plugin)
{
    auto& proxies = PluginLists().Proxies;
    // Collects the proxies so that their destructors run after the loop. A destructor that led to
    // a change of the list during the loop would invalidate the iterator.
    std::vector<std::unique_ptr<TPluginProxy>> gone;
    for (auto it = proxies.begin(); it != proxies.end();) {
        if (it->second->Plugin().get() == plugin) {
            gone.push_back(std::move(it->second));
            it = proxies.erase(it);
        } else {
            ++it;
        }
    }
}

// --- Finding classes ----------------------------------------------------

QString PluginFolder()
{
    return TZarnGlobals::Instance().BinFolder();
}

void ScanPluginDLL(const QString& path, std::vector<TPluginClass>& list)
{
    if (!QLibrary::isLibrary(path))
        return;
    // Reads the metadata section only; the library's code does not run.
    const QPluginLoader loader(path);
    // A missing level in the JSON yields an empty object, so a file without this metadata ends up
    // with an empty library name and is skipped below.
    const QJsonObject meta = loader.metaData().value(QStringLiteral("MetaData")).toObject().value(MetadataKey).toObject();
    const QString library = meta.value(QStringLiteral("Library")).toString();
    if (library.isEmpty())
        return;
    const QString pluginIID = QString::fromLatin1(IMIVOPlugin::IID);
    for (const QJsonValue& value : meta.value(QStringLiteral("Classes")).toArray()) {
        const QJsonObject cls = value.toObject();
        const QString name = cls.value(QStringLiteral("Name")).toString();
        const QJsonArray implements = cls.value(QStringLiteral("Implements")).toArray();
        // One matching interface id among those the class lists is enough, and upper or lower case
        // does not matter.
        const bool isPlugin = std::any_of(implements.begin(), implements.end(), [&](const QJsonValue& iid) {
            return iid.toString().compare(pluginIID, Qt::CaseInsensitive) == 0;
        });
        // Library "Foo" with class "Bar" gives "Foo.Bar", the form that LoadPlugin and the
        // preference use.
        if (!name.isEmpty() && isPlugin)
            list.push_back({library + u'.' + name, name, path});
    }
}

void FindPluginClasses(std::vector<TPluginClass>& list)
{
    const QDir folder(PluginFolder());
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files, QDir::Name))
        ScanPluginDLL(file.absoluteFilePath(), list);
}

// --- Loading ------------------------------------------------------------

bool LoadPlugin(const QString& identifier)
{
    // An identifier that is already listed gives false without a toast, since nothing new is
    // started.
    auto& loaded = PluginLists().Loaded;
    if (std::any_of(loaded.begin(), loaded.end(), [&](const auto& entry) { return entry.first == identifier; }))
        return false;
    const std::shared_ptr<IMIVOObject> object = CreatePluginObject(identifier);
    if (!object) {
        Toast(IMPlugin::CannotCreate.arg(identifier));
        return false;
    }
    // The metadata only claims the interface; the cast verifies it on the object actually made.
    std::shared_ptr<IMIVOPlugin> plugin = std::dynamic_pointer_cast<IMIVOPlugin>(object);
    if (!plugin) {
        Toast(IMPlugin::Unsupported.arg(identifier));
        return false;
    }
    // Listed before Startup runs, so the entry is already there during that call. The local
    // pointer is used from here on, because a nested load could reallocate the vector.
    loaded.emplace_back(identifier, TPlugin{plugin});
    TMivoController* controller = TMivoController::Instance();
    // Without a controller the start counts as failed and ends in the same toast as a plug-in's
    // own refusal.
    const TAutoResult started =
        controller ? plugin->Startup(controller->Ref()) : TAutoResult::Fail(Automation::NoSessionText);
    if (started.Failed()) {
        Toast(IMPlugin::CannotStart.arg(identifier));
        return false;
    }
    return true;
}

void LoadSelectedPlugins()
{
    TPrefController& prefs = Automation::Session().Prefs();
    const QStringList selected = prefs.FillStringList(IMPlugin::SelectedPref);
    QStringList kept;
    bool dropped = false;
    for (const QString& identifier : selected) {
        // The question appears only after a failed load, because `||` stops at a success. With A,
        // B and C selected, B failing and the user agreeing to drop it, A and C are kept.
        if (LoadPlugin(identifier)
            || !TMessagingWindows::Current().Confirm(IMPlugin::DropQuestion, IMPlugin::DropCaption, false)) {
            kept << identifier;
        } else {
            dropped = true;
        }
    }
    if (dropped)
        prefs.SetStringList(IMPlugin::SelectedPref, kept);
    // Plug-ins the user did not select stay unstarted: a library that lands
    // in the program's folder must not run code in the client unasked.
}

void ConfigurePlugin(const QString& identifier)
{
    auto& loaded = PluginLists().Loaded;
    auto find = [&] {
        return std::find_if(loaded.begin(), loaded.end(), [&](const auto& entry) { return entry.first == identifier; });
    };
    // The search is repeated after loading because LoadPlugin may append to the vector and
    // invalidate iterators. The list, not LoadPlugin's result, decides whether there is something
    // to configure.
    if (find() == loaded.end())
        LoadPlugin(identifier);
    const auto it = find();
    if (it == loaded.end()) {
        Toast(IMPlugin::CannotConfigure);
        return;
    }
    // This copy keeps the plug-in alive even if its entry disappears while Configure runs.
    const std::shared_ptr<IMIVOPlugin> plugin = it->second.Plugin;
    Check(plugin->Configure());
}

void UnloadPlugins()
{
    TPluginLists& lists = PluginLists();
    // Existing subscriptions end before the first Shutdown, so no event arrives through them at a
    // plug-in that is already shut down. Both loops take the last entry out before running its
    // code and then look at the list again, so changes made meanwhile do no harm. Plug-ins stop in
    // reverse load order.
    while (!lists.Proxies.empty()) {
        std::unique_ptr<TPluginProxy> proxy = std::move(lists.Proxies.back().second);
        lists.Proxies.pop_back();
    }
    while (!lists.Loaded.empty()) {
        const std::shared_ptr<IMIVOPlugin> plugin = std::move(lists.Loaded.back().second.Plugin);
        lists.Loaded.pop_back();
        Check(plugin->Shutdown());
    }
}

// --- Authentication by a plug-in -------------------------------------------

void TExPluginAuth::StartAuthentication()
{
    Check(m_agent->StartAuth());
}

void TExPluginAuth::CancelAuthentication()
{
    Check(m_agent->CancelAuth());
}

bool TExPluginAuth::StartRegistration()
{
    // Starts as false, so an agent that leaves the parameter untouched counts as not supporting
    // registration.
    bool supported = false;
    Check(m_agent->StartRegistration(supported));
    return supported;
}

void TExPluginAuth::CancelRegistration()
{
    Check(m_agent->CancelRegistration());
}
