#pragma once

#include "SystemConfigKey.h"
#include "TSystemDM.h"

#include <QDateTime>
#include <QMutex>
#include <QVariant>
#include <array>
#include <atomic>
#include <functional>
#include <memory>

class TZarnGlobals;
namespace registry {
class Registry;
}

// The typed cache over table SystemConfig: the global keys loaded at start-up,
// the per-user keys at login, typed reads of the cache, setters that keep the
// cache and the table in step, and the expansion of "<KIND:argument>"
// placeholders in configured texts.
//
// Cached values may be read from worker threads; they change on the GUI
// thread only.
class TZarnSytemConfig {
public:
    // Service bits of ServiceDirty.
    enum ServiceBit { DataService = 1, SupportService = 2, SecurityService = 4, Bit8 = 8, TaxService = 16 };

    TZarnSytemConfig(TSystemDM& dm, TZarnGlobals& globals, const registry::Registry& registry);

    // The process's instance while it exists, else null.
    static TZarnSytemConfig* Instance();
    static void SetInstance(TZarnSytemConfig* config);

    void Load();
    void LoadUserSettings();

    // Typed reads of the cache.
    QString Text(ConfigKey key) const;
    bool Flag(ConfigKey key) const;
    qint64 Number(ConfigKey key) const;
    QDateTime Date(ConfigKey key) const;

    // The setter of a cached key: does nothing when the value equals the cached
    // one; otherwise writes the stored form to the key's row, updates the cache
    // and sets the key's dirty bits. Keys without a setter raise logic_error.
    void Set(ConfigKey key, const QString& value);
    void Set(ConfigKey key, bool value);
    void Set(ConfigKey key, qint64 value);

    // The working-paper server's address, port and password; like Set, each
    // writes its row only when the value changed.
    void SetRemoteIP(const QString& value) { Set(ConfigKey::RemoteIP, value); }
    void SetRemotePort(const QString& value) { Set(ConfigKey::RemotePort, value); }
    void SetRemotePassword(const QString& value) { Set(ConfigKey::RemotePsw, value); }

    int ServiceDirty() const { return serviceDirty_.load(); }
    // A service client clears its bit when it has rebuilt its connection.
    void ClearServiceDirty(int bits) { serviceDirty_.fetch_and(~bits); }

    QString GetGlobalValue(const QString& key);
    QString GetUserValue(const QString& key);
    void SetGlobalValue(const QString& key, const QString& value);
    void SetUserValue(const QString& key, const QString& value);
    QString ReadValue(qint32 userId, const QString& category, const QString& name);
    void WriteValue(qint32 userId, const QString& category, const QString& name, const QString& value);
    QString ReadAnyUserValue(const QString& category, const QString& name);
    std::unique_ptr<tabledb::Query> OpenCategory(qint32 userId, const QString& category);
    QMap<QString, QString> GetCategories(const QString& filter);
    void CopyUserConfig(qint32 newUserId);

    // Expands every placeholder, right to left; a "<" inside a replacement is
    // expanded in turn, up to kMaxExpansions replacements.
    QString ExpandMacros(const QString& text) const;
    static constexpr int kMaxExpansions = 64;

    // Reads a column of the current user's row for "<UI:column>"; the user
    // table's owner installs it. Without it the placeholder expands to nothing.
    using UserFieldReader = std::function<QString(const QString& column)>;
    void SetUserFieldReader(UserFieldReader reader) { userFieldReader_ = std::move(reader); }

private:
    QVariant cached(ConfigKey key) const;
    void store(ConfigKey key, const QVariant& value);
    void loadKey(const ConfigKeyInfo& info, qint32 userId);
    void setStored(ConfigKey key, const QVariant& newValue, const QString& storedForm);
    QString macroReplacement(const QString& kind, const QString& argument) const;

    TSystemDM& dm_;
    TZarnGlobals& globals_;
    const registry::Registry& registry_;
    mutable QMutex mutex_;
    std::array<QVariant, kConfigKeyCount> values_;
    std::atomic<int> serviceDirty_{0};
    UserFieldReader userFieldReader_;
};

// Removes "/.." together with the folder before it, from left to right, until
// none is left that has a folder before it ("/App/bin/../data" -> "/App/data").
QString CollapseParentFolders(const QString& path);
