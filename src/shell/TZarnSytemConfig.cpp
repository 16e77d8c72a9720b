/*
 * Holds the configuration keys in a typed array and translates between it and the text rows of the
 * system data module. Load and LoadUserSettings fill the array through loadKey, and the Set
 * overloads check the key's type and pass through setStored, which updates row, cache and dirty
 * bits together. The functions taking a key or category as text go straight to the table and
 * bypass the cache. ExpandMacros replaces placeholders with values from the globals, the table,
 * the registry or the installed user-field reader.
 */
#include "TZarnSytemConfig.h"

#include "RegistryRoutines.h"

#include "DateText.h"
#include "Registry.h"
#include "TZarnGlobals.h"

#include <stdexcept>

namespace {
// Not owned: whoever calls SetInstance must reset it before the object goes away.
TZarnSytemConfig* g_instance = nullptr;
}

TZarnSytemConfig::TZarnSytemConfig(TSystemDM& dm, TZarnGlobals& globals, const registry::Registry& registry)
    : dm_(dm), globals_(globals), registry_(registry)
{
    // Each key gets a value of its own type up front, so typed reads before loading give a
    // default. A BlankTrueBool key is false until loaded, although a blank row then loads as true.
    for (const ConfigKeyInfo& info : AllConfigKeys()) {
        switch (info.type) {
        case ConfigType::Bool:
        case ConfigType::BlankTrueBool:
            values_[size_t(info.key)] = false;
            break;
        case ConfigType::Int32:
            values_[size_t(info.key)] = qint64(info.intDefault);
            break;
        case ConfigType::Int64:
            values_[size_t(info.key)] = qint64(0);
            break;
        case ConfigType::Date:
            values_[size_t(info.key)] = QDateTime();
            break;
        default:
            values_[size_t(info.key)] = QString();
        }
    }
}

TZarnSytemConfig* TZarnSytemConfig::Instance()
{
    return g_instance;
}

void TZarnSytemConfig::SetInstance(TZarnSytemConfig* config)
{
    g_instance = config;
}

QVariant TZarnSytemConfig::cached(ConfigKey key) const
{
    // The value is copied while the lock is held, so a reader on another thread never sees one
    // half replaced.
    QMutexLocker lock(&mutex_);
    return values_[size_t(key)];
}

void TZarnSytemConfig::store(ConfigKey key, const QVariant& value)
{
    QMutexLocker lock(&mutex_);
    values_[size_t(key)] = value;
}

QString TZarnSytemConfig::Text(ConfigKey key) const
{
    return cached(key).toString();
}

bool TZarnSytemConfig::Flag(ConfigKey key) const
{
    return cached(key).toBool();
}

qint64 TZarnSytemConfig::Number(ConfigKey key) const
{
    return cached(key).toLongLong();
}

QDateTime TZarnSytemConfig::Date(ConfigKey key) const
{
    return cached(key).toDateTime();
}

void TZarnSytemConfig::loadKey(const ConfigKeyInfo& info, qint32 userId)
{
    const QString name = QLatin1String(info.name);
    const QString value = ReadValue(userId, KeyCategory(name), KeyName(name));
    switch (info.type) {
    case ConfigType::Text:
        store(info.key, value);
        break;
    case ConfigType::Bool:
        store(info.key, StrToConfigBool(value));
        break;
    case ConfigType::BlankTrueBool:
        // A blank row counts as true here, while any other text is converted as for a plain Bool.
        store(info.key, value.trimmed().isEmpty() || StrToConfigBool(value));
        break;
    case ConfigType::Int32: {
        bool ok = false;
        const int number = value.trimmed().toInt(&ok);
        // Text that is no 32-bit number, blank included, gives the key's own default.
        store(info.key, qint64(ok ? number : info.intDefault));
        break;
    }
    case ConfigType::Int64: {
        bool ok = false;
        const qint32 number = value.trimmed().toInt(&ok);
        store(info.key, qint64(ok ? number : 0));
        break;
    }
    case ConfigType::Date: {
        const QDateTime date = ParseDateText(value);
        // An unreadable date leaves the cached value as it was.
        if (date.isValid())
            store(info.key, date);
        break;
    }
    case ConfigType::ZeroIfEmptyText:
        store(info.key, value.isEmpty() ? QStringLiteral("0") : value);
        break;
    case ConfigType::NilText:
        // Set applies the opposite direction when it writes, so the cache holds the decoded text
        // and the row the encoded one.
        store(info.key, NilEncode(value, NilDirection::Read));
        break;
    case ConfigType::ServiceURL:
        // Goes through Set instead of store, so an address that differs from the cached one also
        // raises the key's dirty bits. The row is written back with the same text. The key
        // therefore needs a setter, or loading throws.
        Set(info.key, value);
        break;
    }
}

void TZarnSytemConfig::Load()
{
    for (const ConfigKeyInfo& info : AllConfigKeys())
        if (info.scope == ConfigScope::Global)
            loadKey(info, 0);
}

void TZarnSytemConfig::LoadUserSettings()
{
    // globals_.CurrentUserId must already hold the user who logged in, because it selects the rows
    // read here.
    for (const ConfigKeyInfo& info : AllConfigKeys())
        if (info.scope == ConfigScope::User)
            loadKey(info, globals_.CurrentUserId);
}

void TZarnSytemConfig::setStored(ConfigKey key, const QVariant& newValue, const QString& storedForm)
{
    const ConfigKeyInfo& info = ConfigKeyInfoOf(key);
    if (info.write == ConfigWrite::None)
        throw std::logic_error(std::string("configuration key without a setter: ") + info.name);
    // Compared with the cache, not the row: after a direct WriteValue to the same row, setting the
    // cached value again writes nothing.
    if (cached(key) == newValue)
        return;
    const QString name = QLatin1String(info.name);
    const qint32 userId = info.write == ConfigWrite::GlobalRow ? 0 : globals_.CurrentUserId;
    // The row is written first. If that throws, cache and dirty bits stay unchanged, and a
    // repeated call still sees a difference and tries again.
    WriteValue(userId, KeyCategory(name), KeyName(name), storedForm);
    store(key, newValue);
    // Raised after the cache is updated, so a client that sees the bit reads the new value. The
    // atomic OR keeps bits that another thread is clearing or setting at the same time.
    serviceDirty_.fetch_or(info.dirtyBits);
}

void TZarnSytemConfig::Set(ConfigKey key, const QString& value)
{
    const ConfigType type = ConfigKeyInfoOf(key).type;
    if (type != ConfigType::Text && type != ConfigType::NilText && type != ConfigType::ZeroIfEmptyText &&
        type != ConfigType::ServiceURL)
        throw std::logic_error(std::string("not a text key: ") + ConfigKeyInfoOf(key).name);
    setStored(key, value, type == ConfigType::NilText ? NilEncode(value, NilDirection::Write) : value);
}

void TZarnSytemConfig::Set(ConfigKey key, bool value)
{
    const ConfigType type = ConfigKeyInfoOf(key).type;
    // This check also catches a C string literal passed as the value: the language prefers its
    // conversion to bool over the one to QString, so a text key would end up in this overload.
    if (type != ConfigType::Bool && type != ConfigType::BlankTrueBool)
        throw std::logic_error(std::string("not a Boolean key: ") + ConfigKeyInfoOf(key).name);
    setStored(key, value, ConfigBoolToStr(value));
}

void TZarnSytemConfig::Set(ConfigKey key, qint64 value)
{
    const ConfigType type = ConfigKeyInfoOf(key).type;
    if (type != ConfigType::Int32 && type != ConfigType::Int64)
        throw std::logic_error(std::string("not a number key: ") + ConfigKeyInfoOf(key).name);
    setStored(key, value, QString::number(value));
}

QString TZarnSytemConfig::GetGlobalValue(const QString& key)
{
    return ReadValue(0, KeyCategory(key), KeyName(key));
}

QString TZarnSytemConfig::GetUserValue(const QString& key)
{
    return ReadValue(globals_.CurrentUserId, KeyCategory(key), KeyName(key));
}

void TZarnSytemConfig::SetGlobalValue(const QString& key, const QString& value)
{
    // The cached copy of the key, if it has one, stays old until the next Load, and no dirty bit
    // is raised.
    WriteValue(0, KeyCategory(key), KeyName(key), value);
}

void TZarnSytemConfig::SetUserValue(const QString& key, const QString& value)
{
    WriteValue(globals_.CurrentUserId, KeyCategory(key), KeyName(key), value);
}

QString TZarnSytemConfig::ReadValue(qint32 userId, const QString& category, const QString& name)
{
    return dm_.ReadValue(userId, category, name);
}

void TZarnSytemConfig::WriteValue(qint32 userId, const QString& category, const QString& name, const QString& value)
{
    dm_.WriteValue(userId, category, name, value);
}

QString TZarnSytemConfig::ReadAnyUserValue(const QString& category, const QString& name)
{
    return dm_.ReadAnyUserValue(category, name);
}

std::unique_ptr<tabledb::Query> TZarnSytemConfig::OpenCategory(qint32 userId, const QString& category)
{
    return dm_.OpenCategory(userId, category);
}

QMap<QString, QString> TZarnSytemConfig::GetCategories(const QString& filter)
{
    return dm_.GetCategories(filter);
}

void TZarnSytemConfig::CopyUserConfig(qint32 newUserId)
{
    dm_.CopyUserConfig(newUserId);
}

// The kind includes its colon. An unknown kind or argument yields empty text, so the placeholder
// disappears from the result.
QString TZarnSytemConfig::macroReplacement(const QString& kind, const QString& argument) const
{
    if (kind == QLatin1String("EV:"))
        return argument == QLatin1String("ROOTPATH") ? globals_.InstallRoot : QString();
    if (kind == QLatin1String("GC:"))
        return dm_.ReadValue(0, KeyCategory(argument), KeyName(argument));
    if (kind == QLatin1String("UC:"))
        return dm_.ReadValue(globals_.CurrentUserId, KeyCategory(argument), KeyName(argument));
    if (kind == QLatin1String("UI:"))
        return userFieldReader_ ? userFieldReader_(argument) : QString();
    if (kind == QLatin1String("US:"))
        return argument == QLatin1String("CURRENTUSER") ? QString::number(globals_.CurrentUserId) : QString();
    if (kind == QLatin1String("RG:"))
        return ReadRegistryValue(registry_, argument);
    return {};
}

QString TZarnSytemConfig::ExpandMacros(const QString& text) const
{
    QString result = text;
    for (int expansions = 0; expansions < kMaxExpansions; ++expansions) {
        // The last "<" has no other after it, so nested placeholders resolve from the inside out.
        // In "<EV:<UI:f>>" the inner one goes first; if column f holds "ROOTPATH", the next pass
        // expands "<EV:ROOTPATH>". The pass limit stops a value that contains its own placeholder.
        const qsizetype open = result.lastIndexOf(QLatin1Char('<'));
        if (open < 0)
            break;
        const qsizetype close = result.indexOf(QLatin1Char('>'), open + 1);
        // An unclosed last "<" ends the expansion, and placeholders to its left stay as they are.
        if (close < 0)
            break;
        const QString body = result.mid(open + 1, close - open - 1);
        // Three characters of kind and at least one of argument are needed; anything shorter, such
        // as "<b>", ends the expansion.
        if (body.size() < 4)
            break;
        const QString replacement = macroReplacement(body.left(3), body.mid(3));
        // Collapsing covers the whole text, but only after a replacement: a text without
        // placeholders keeps its "/..".
        result = CollapseParentFolders(result.left(open) + replacement + result.mid(close + 1));
    }
    return result;
}

QString CollapseParentFolders(const QString& path)
{
    static const QString parent = QStringLiteral("/..");
    QString result = path;
    for (;;) {
        // The search starts at 1 because a leading "/.." has no folder before it; found at 0, it
        // would end the loop and leave later ones uncollapsed.
        const qsizetype at = result.indexOf(parent, 1);
        if (at < 0)
            break;
        const qsizetype folder = result.left(at).lastIndexOf(QLatin1Char('/'));
        // A relative first folder has no separator before it: leave the rest.
        if (folder < 0)
            break;
        // In "/App/bin/../data" the match is at 8 and the folder's slash at 4, so 8 + 3 - 4 = 7
        // characters go and "/App/data" remains.
        result.remove(folder, at + parent.size() - folder);
    }
    return result;
}
