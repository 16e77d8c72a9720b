/*
 * Keeps preferences, custom presences and connection profiles in one XML tree that is read at
 * construction and written back as a whole. Getters look for the key's element and fall back to
 * the defaults when there is none; setters change the tree and end in Changed, which saves the
 * local tree at once. BeginUpdate holds those writes back until EndUpdate. A secret preference
 * goes to the keyring if that accepts it, leaving only a reference in the file. Profiles live as
 * separate objects between LoadProfiles and SaveProfiles, so editing one does not touch the tree.
 */
#include "TPrefController.h"

#include "SafeFileWriter.h"
#include "TJabberCustomPres.h"

#include "IMConstants.h"
#include "InternetSettings.h"
#include "JabberUtils.h"
#include "PrefDefaults.h"
#include "Registry.h"
#include "TJabberProfile.h"
#include "TSecretStore.h"
#include "TXMLCData.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"
#include "TZarnGlobals.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Marks an element whose value is in the keyring; the attribute holds the key to read it by, and
// the element has no text of its own.
const QString kKeyringAttribute = QStringLiteral("keyring");

QString KeyringKeyOf(const QString& key)
{
    return QStringLiteral("prefs/") + key;
}

// Records where the preferences file is, for other programs of the user.
void RecordPrefsFile(const QString& fileName)
{
    // A bare name such as "ZarnIM.xml" is joined to the current directory: in "/tmp/a" it is
    // recorded as "/tmp/a/ZarnIM.xml".
    const QString full = QFileInfo(fileName).isAbsolute() || fileName.contains(u'/')
                             ? QFileInfo(fileName).absoluteFilePath()
                             : QDir::currentPath() + u'/' + fileName;
    registry::Registry registry(TZarnGlobals::Instance().EtcFolder());
    registry.hive(registry::Root::CurrentUser).write(IMConst::PrefsRegistryKey, IMConst::PrefsRegistryValue, full);
}

} // namespace

TPrefController::TPrefController(const QString& fileName) : m_fileName(fileName)
{
    TXMLTagParser parser;
    parser.ParseFile(fileName);
    m_local = parser.PopTag();
    // From here on m_local is never null, which the other methods rely on when they dereference it
    // unchecked.
    if (!m_local)
        m_local = std::make_unique<TXMLTag>(IMConst::PrefsRootName);
    RecordPrefsFile(fileName);
}

TPrefController::~TPrefController() = default;

bool TPrefController::Save()
{
    // A save held back by an update also answers true, so true does not prove that the file was
    // written.
    if (m_updating || m_fileName.isEmpty())
        return true;
    // One line per line of the text, each ending in CR LF.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    // The pair CR LF comes first in the pattern so that it counts as one break, not two. A text
    // "a\nb" becomes "a\r\nb\r\n".
    const QStringList lines = m_local->XML().split(lineBreak);
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    // Written beside the old file and renamed over it; the file may hold saved
    // passwords, so only its owner may read it.
    // The profiles are saved at every disconnect, mostly unchanged; a
    // rewrite waits for the disk each time.
    if (bytes == m_savedBytes && QFileInfo::exists(m_fileName))
        return true;
    SafeFileWriter file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before any content is written, so the passwords never sit in a file with wider access.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    if (!file.commit())
        return false;
    // Remembered only after a successful commit, so a failed save is tried again next time. It
    // starts out empty, and the first save therefore always differs and is written.
    m_savedBytes = bytes;
    return true;
}

void TPrefController::EndUpdate()
{
    // The flag must fall before Save, which would otherwise return at once. It is no counter: one
    // EndUpdate ends any number of BeginUpdate calls.
    m_updating = false;
    Save();
}

TXMLTag* TPrefController::Tree(int level) const
{
    // Level 1 is null until something has been written to it, so readers must test the result; any
    // other level means the local tree.
    return level == 1 ? m_server.get() : m_local.get();
}

TXMLTag& TPrefController::WritableTree(int level)
{
    // No part of the client fills the server-side tree; a write makes it.
    if (level == 1 && !m_server)
        m_server = std::make_unique<TXMLTag>(QStringLiteral("storage"));
    return *Tree(level);
}

void TPrefController::Changed(int level)
{
    // A server-side change is only noted here, while a local one rewrites the file unless an
    // update is in progress.
    if (level == 1)
        m_serverChanged = true;
    else
        Save();
}

bool TPrefController::IsSecretKey(const QString& key)
{
    return key == u"http_proxy_password";
}

QString TPrefController::GetString(const QString& key, int level) const
{
    const TXMLTag* tree = Tree(level);
    // An element that exists hides the default even when it is empty. If its value should come
    // from the keyring but cannot be read, the result is an empty string, again not the default.
    if (const TXMLTag* tag = tree ? tree->GetFirstTag(key) : nullptr) {
        const QString keyring = tag->GetAttribute(kKeyringAttribute);
        if (keyring.isEmpty())
            return tag->Data();
        TSecretStore* store = TSecretStore::Current();
        return store ? store->Read(keyring).value_or(QString()) : QString();
    }
    return GetDefaultPref(key);
}

int TPrefController::GetInt(const QString& key, int level) const
{
    const QString text = GetString(key, level);
    if (text.startsWith(u'$')) {
        bool ok = false;
        // "$10" gives 16 and "$FFFFFFFF" gives -1, because the 32 bits are reinterpreted as
        // signed. Digits that exceed 32 bits fail to convert and give 0.
        const quint32 pattern = text.mid(1).toUInt(&ok, 16);
        return ok ? qint32(pattern) : 0;
    }
    return SafeInt(text);
}

bool TPrefController::GetBool(const QString& key, int level) const
{
    return SafeBool(GetString(key, level));
}

QStringList TPrefController::FillStringList(const QString& key, int level) const
{
    const TXMLTag* tree = Tree(level);
    const TXMLTag* tag = tree ? tree->GetFirstTag(key) : nullptr;
    // Only a missing element leads to the defaults; one without items is a list the user emptied
    // and stays empty.
    if (!tag)
        return GetDefaultStringList(key);
    QStringList list;
    for (const TXMLTag* item : tag->QueryTags(IMConst::PrefsListItem))
        list << item->Data();
    return list;
}

void TPrefController::SetString(const QString& key, const QString& value, int level)
{
    TXMLTag& tree = WritableTree(level);
    TXMLTag* tag = tree.GetFirstTag(key);
    TSecretStore* store = IsSecretKey(key) ? TSecretStore::Current() : nullptr;
    // False for ordinary keys, when there is no store, and when the store refuses the value; in
    // each case the value goes into the element as text.
    const bool inKeyring = store && store->Write(KeyringKeyOf(key), value);
    // Were the keyring attribute left on the element, GetString would go on reading the old secret
    // instead of the new text.
    if (tag && !inKeyring && !tag->GetAttribute(kKeyringAttribute).isEmpty()) {
        // The keyring refused the value: the element starts afresh.
        tree.RemoveTag(tag);
        tag = nullptr;
    }
    // Clearing also matters when the value went to the keyring: a password saved earlier as plain
    // text then disappears from the file.
    if (tag)
        tag->ClearCData();
    else
        tag = tree.AddTag(key);
    if (inKeyring)
        tag->SetAttribute(kKeyringAttribute, KeyringKeyOf(key));
    else if (!value.isEmpty())
        // No text node for an empty value: the file then reads back and
        // writes again byte for byte.
        tag->AppendTag(std::make_unique<TXMLCData>(value));
    Changed(level);
}

void TPrefController::SetInt(const QString& key, int value, int level)
{
    // Written in decimal; the "$" form is only understood when reading.
    SetString(key, QString::number(value), level);
}

void TPrefController::SetBool(const QString& key, bool value, int level)
{
    SetString(key, BoolToXMLStr(value), level);
}

void TPrefController::SetStringList(const QString& key, const QStringList& list, int level)
{
    TXMLTag& tree = WritableTree(level);
    TXMLTag* tag = tree.GetFirstTag(key);
    // The element stays even for an empty list, so that FillStringList returns an empty list
    // afterwards and not the defaults.
    if (tag)
        tag->ClearTags();
    else
        tag = tree.AddTag(key);
    for (const QString& item : list)
        if (!item.isEmpty())
            tag->AddTag(IMConst::PrefsListItem)->AppendTag(std::make_unique<TXMLCData>(item));
    Changed(level);
}

// The result points into the local tree, which keeps ownership; changes made through it reach the
// file only with the next save.
TXMLTag* TPrefController::FindPresenceTag(const QString& name) const
{
    for (TXMLTag* tag : m_local->QueryTags(IMConst::PresenceTag))
        if (tag->GetAttribute(QStringLiteral("name")) == name)
            return tag;
    return nullptr;
}

TXMLTag* TPrefController::PresenceTagAt(int index) const
{
    const TXMLTag* tag = m_local->QueryTags(IMConst::PresenceTag).Get(index);
    return tag ? FindPresenceTag(tag->GetAttribute(QStringLiteral("name"))) : nullptr;
}

void TPrefController::SetPresence(const TJabberCustomPres& presence)
{
    // The title is the key, so storing a presence under a changed title adds a second element and
    // leaves the old one in place.
    TXMLTag* tag = FindPresenceTag(presence.Title);
    if (!tag)
        tag = WritableTree(0).AddTag(IMConst::PresenceTag);
    tag->SetAttribute(QStringLiteral("name"), presence.Title);
    presence.FillTag(*tag);
    Changed(0);
}

void TPrefController::SavePosition(QObject*) {}

void TPrefController::SavePositionAs(QObject*, const QString&) {}

void TPrefController::RestorePosition(QObject*) {}

bool TPrefController::RestorePositionAs(QObject*, const QString&)
{
    return false;
}

bool TPrefController::SetupHTTPProxy(QNetworkProxy& proxy, QString* error) const
{
    // `proxy` is assigned only when one applies. With the system's proxy switched off, or an
    // approach other than 0 and 2, it keeps the caller's value and the answer is still true.
    switch (GetInt(QStringLiteral("http_proxy_approach"))) {
    case 0: {
        const TIEInternetSettings system = GetIEProxySettings();
        if (!system.ProxyEnabled)
            return true;
        bool ok = false;
        // The whole text must be a number: "8080" passes, while "8080x" or an empty port gives the
        // error. The caller may pass no place for the message.
        const int port = system.ProxyPort.toInt(&ok, 10);
        if (!ok) {
            if (error)
                *error = QStringLiteral("'%1' is not a valid integer value").arg(system.ProxyPort);
            return false;
        }
        proxy = QNetworkProxy(QNetworkProxy::HttpProxy, system.ProxyHost, quint16(port));
        return true;
    }
    case 2:
        proxy = QNetworkProxy(QNetworkProxy::HttpProxy, GetString(QStringLiteral("http_proxy_host")),
                              quint16(SafeInt(GetString(QStringLiteral("http_proxy_port")))));
        if (GetBool(QStringLiteral("http_proxy_auth"))) {
            proxy.setUser(GetString(QStringLiteral("http_proxy_user")));
            proxy.setPassword(GetString(QStringLiteral("http_proxy_password")));
        }
        return true;
    default:
        return true;
    }
}

TJabberProfile* TPrefController::CreateProfile(const QString& name)
{
    // The controller owns the profile. The returned pointer survives growth of the vector, because
    // only the owning pointers move, and ends with RemoveProfile or LoadProfiles. Nothing reaches
    // the file before SaveProfiles.
    m_profiles.push_back(std::make_unique<TJabberProfile>(name));
    return m_profiles.back().get();
}

void TPrefController::RemoveProfile(TJabberProfile* profile)
{
    // This frees the profile, so the caller's pointer is dead afterwards; a pointer that is not in
    // the list changes nothing.
    std::erase_if(m_profiles, [profile](const std::unique_ptr<TJabberProfile>& p) { return p.get() == profile; });
}

void TPrefController::LoadProfiles()
{
    // Pointers handed out earlier become invalid here, and profiles not yet saved are lost.
    m_profiles.clear();
    for (const TXMLTag* tag : m_local->QueryTags(IMConst::ProfileTag)) {
        auto profile = std::make_unique<TJabberProfile>(QString());
        profile->Load(*tag);
        m_profiles.push_back(std::move(profile));
    }
}

void TPrefController::SaveProfiles()
{
    for (const TXMLTag* tag : m_local->QueryTags(IMConst::ProfileTag))
        m_local->RemoveTag(tag);
    // Temporary profiles stay in memory but get no element, so the next LoadProfiles does not
    // bring them back.
    for (const std::unique_ptr<TJabberProfile>& profile : m_profiles)
        if (!profile->Temp)
            profile->Save(*m_local->AddTag(IMConst::ProfileTag));
    Save();
}

TJabberProfile* TPrefController::Profile(int index) const
{
    // The bounds test lets callers pass IndexOfProfile's -1 straight in and get nullptr.
    return index >= 0 && index < ProfileCount() ? m_profiles[std::size_t(index)].get() : nullptr;
}

int TPrefController::IndexOfProfile(const QString& name) const
{
    for (int i = 0; i < ProfileCount(); ++i)
        if (m_profiles[std::size_t(i)]->Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
