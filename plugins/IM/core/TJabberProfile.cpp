/*
 * Holds one login account and moves it between memory, the preferences XML and the desktop
 * keyring. The constructor fills the fields from the preference defaults, Load reads an element
 * over them, and Save rebuilds the element from scratch. Both passwords go through the same
 * helpers: the keyring is tried first, and the element then carries only the name of the entry.
 * m_keyringHolds links Load and Save, telling a later Save whether there may be entries to forget.
 * The group list has static functions of its own, which work on any element with a "groups" child.
 */
#include "TJabberProfile.h"

#include "IMConstants.h"
#include "JabberUtils.h"
#include "PrefDefaults.h"
#include "TMessagingWindows.h"
#include "TSecretStore.h"
#include "TXMLCData.h"
#include "TXMLTag.h"
#include "XMLUtils.h"

#include <algorithm>

namespace {

const QString kKeyringAttribute = QStringLiteral("keyring");

// A child holding the text as it is; no text node for an empty value, so that
// a written file reads back and writes again byte for byte.
TXMLTag* AddTextTag(TXMLTag& parent, const QString& name, const QString& text)
{
    TXMLTag* tag = parent.AddTag(name);
    if (!text.isEmpty())
        tag->AppendTag(std::make_unique<TXMLCData>(text));
    return tag;
}

// The decimal value of the element's text, the fallback when it is absent or
// not a number.
int DecimalOr(const TXMLTag& element, const QString& name, int fallback)
{
    // The flag tells a real 0 from a failed conversion: "5222" gives 5222 and "0" gives 0, while
    // an empty text or "52x" gives the fallback.
    bool ok = false;
    const int value = element.GetBasicText(name).toInt(&ok, 10);
    return ok ? value : fallback;
}

// A password element: from the keyring when it names an entry, else its text
// (Base64 of the GBK bytes when `encoded` is "yes").
QString ReadSecret(const TXMLTag& tag)
{
    const QString key = tag.GetAttribute(kKeyringAttribute);
    if (!key.isEmpty()) {
        TSecretStore* store = TSecretStore::Current();
        // With no keyring running, or no such entry in it, the secret comes back empty; the text
        // of the element is not tried, since StoreSecret leaves none there.
        return store ? store->Read(key).value_or(QString()) : QString();
    }
    return tag.GetAttribute(QStringLiteral("encoded")) == u"yes" ? MimeDecodeString(tag.Data()) : tag.Data();
}

// Keeps the secret in the keyring when one runs; true when it went there.
bool StoreSecret(TXMLTag& tag, const QString& key, const QString& secret)
{
    TSecretStore* store = TSecretStore::Current();
    // A failed write counts like a missing keyring, so the caller then falls back to writing the
    // secret into the element. The attribute is set only after the write succeeded, so it does not
    // name an entry that was not stored.
    if (!store || !store->Write(key, secret))
        return false;
    tag.SetAttribute(kKeyringAttribute, key);
    return true;
}

void ForgetSecret(const QString& key)
{
    if (TSecretStore* store = TSecretStore::Current())
        store->Remove(key);
}

} // namespace

TJabberProfile::TJabberProfile(const QString& name)
    : Name(name),
      Username(GetDefaultPref(QStringLiteral("brand_profile_username"))),
      Server(GetDefaultPref(QStringLiteral("brand_profile_server"))),
      Resource(GetDefaultPref(QStringLiteral("brand_profile_resource"))),
      Priority(SafeInt(GetDefaultPref(QStringLiteral("brand_profile_priority")))),
      SavePasswd(SafeBool(GetDefaultPref(QStringLiteral("brand_profile_save_password")))),
      ConnectionType(SafeInt(GetDefaultPref(QStringLiteral("brand_profile_conn_type")))),
      Host(GetDefaultPref(QStringLiteral("brand_profile_host"))),
      Port(SafeInt(GetDefaultPref(QStringLiteral("brand_profile_port")))),
      ssl(SafeBool(GetDefaultPref(QStringLiteral("brand_profile_ssl")))),
      SocksType(SafeInt(GetDefaultPref(QStringLiteral("brand_profile_socks_type")))),
      SocksHost(GetDefaultPref(QStringLiteral("brand_profile_socks_host"))),
      SocksPort(SafeInt(GetDefaultPref(QStringLiteral("brand_profile_socks_port")))),
      SocksAuth(SafeBool(GetDefaultPref(QStringLiteral("brand_profile_socks_auth")))),
      SocksUsername(GetDefaultPref(QStringLiteral("brand_profile_socks_user"))),
      SocksPassword(GetDefaultPref(QStringLiteral("brand_profile_socks_password"))),
      URL(GetDefaultPref(QStringLiteral("brand_profile_http_url"))),
      Poll(SafeInt(GetDefaultPref(QStringLiteral("brand_profile_http_poll")))),
      NumPollKeys(SafeInt(GetDefaultPref(QStringLiteral("brand_profile_num_poll_keys"))))
{
    // Goes through SetPassword so that the default is trimmed like any other password.
    SetPassword(GetDefaultPref(QStringLiteral("brand_profile_password")));
}

void TJabberProfile::SetPassword(const QString& text)
{
    m_password = TrimText(text);
}

QString TJabberProfile::KeyringKey(const QString& which) const
{
    return QStringLiteral("%1@%2/%3/%4").arg(Username, Server, Name, which);
}

bool TJabberProfile::IsValid() const
{
    return !Name.isEmpty() && !Username.isEmpty() && !Server.isEmpty() && !m_password.isEmpty() &&
           !Resource.isEmpty() && Port != 0;
}

void TJabberProfile::Load(const TXMLTag& element)
{
    Name = element.GetAttribute(QStringLiteral("name"));
    Username = element.GetBasicText(QStringLiteral("username"));
    Server = element.GetBasicText(QStringLiteral("server"));
    const TXMLTag* savePasswd = element.GetFirstTag(QStringLiteral("save_passwd"));
    // An element without "save_passwd" counts as one that keeps its password.
    SavePasswd = savePasswd ? SafeBool(savePasswd->Data()) : true;
    const TXMLTag* password = element.GetFirstTag(QStringLiteral("password"));
    // Without a "password" element the password held so far stays.
    if (password)
        SetPassword(ReadSecret(*password));
    Resource = element.GetBasicText(QStringLiteral("resource"));
    Priority = SafeInt(element.GetBasicText(QStringLiteral("priority")));
    ConnectionType = SafeInt(element.GetBasicText(QStringLiteral("connection_type")));
    Host = element.GetBasicText(QStringLiteral("host"));
    // The fields read through DecimalOr have a fallback of their own for missing or unreadable
    // text; those read through SafeInt take what that function gives.
    Port = DecimalOr(element, QStringLiteral("port"), IMConst::DefaultClientPort);
    ssl = SafeBool(element.GetBasicText(QStringLiteral("ssl")));
    SocksType = DecimalOr(element, QStringLiteral("socks_type"), ProxyNone);
    SocksHost = element.GetBasicText(QStringLiteral("socks_host"));
    SocksPort = DecimalOr(element, QStringLiteral("socks_port"), 0);
    SocksAuth = SafeBool(element.GetBasicText(QStringLiteral("socks_auth")));
    SocksUsername = element.GetBasicText(QStringLiteral("socks_username"));
    const TXMLTag* socksPassword = element.GetFirstTag(QStringLiteral("socks_password"));
    SocksPassword = socksPassword ? ReadSecret(*socksPassword) : QString();
    // One entry is enough to set the flag. It is also reset here, so loading an element without
    // keyring entries clears what an earlier load or save had noted.
    m_keyringHolds = (password && !password->GetAttribute(kKeyringAttribute).isEmpty()) ||
                     (socksPassword && !socksPassword->GetAttribute(kKeyringAttribute).isEmpty());
    URL = element.GetBasicText(QStringLiteral("url"));
    Poll = DecimalOr(element, QStringLiteral("poll"), 10);
    NumPollKeys = DecimalOr(element, QStringLiteral("num_poll_keys"), 256);
    LoadGroups(element, Groups);

    // Name, server and resource are filled in when empty, which removes three of the reasons for
    // IsValid to fail. An empty user name or password stays empty.
    if (Name.isEmpty())
        Name = IMConst::UntitledProfile;
    if (Server.isEmpty())
        Server = TMessagingWindows::Current().IMServerName();
    if (Resource.isEmpty())
        Resource = IMConst::DefaultResource;
}

void TJabberProfile::Save(TXMLTag& element) const
{
    // Returns before ClearTags, so the element keeps whatever it held.
    if (Temp)
        return;
    // Saving into an element that was loaded or saved before must replace the children, not add a
    // second set beside them.
    element.ClearTags();
    element.SetAttribute(QStringLiteral("name"), Name);
    AddTextTag(element, QStringLiteral("username"), Username);
    AddTextTag(element, QStringLiteral("server"), Server);
    AddTextTag(element, QStringLiteral("save_passwd"), BoolToXMLStr(SavePasswd));
    // A password the user did not ask to keep is written nowhere, the proxy
    // password included; one the user keeps goes to the desktop keyring when
    // one runs, else into this file, which only its owner can read.
    TXMLTag* password = element.AddTag(QStringLiteral("password"));
    if (SavePasswd) {
        if (StoreSecret(*password, KeyringKey(QStringLiteral("password")), m_password)) {
            m_keyringHolds = true;
        } else {
            // The mark is set even for an empty password, which gets no text node. ReadSecret
            // needs it to know that the text must be decoded.
            password->SetAttribute(QStringLiteral("encoded"), QStringLiteral("yes"));
            if (!m_password.isEmpty())
                password->AppendTag(std::make_unique<TXMLCData>(MimeEncodeString(m_password)));
        }
    } else if (m_keyringHolds) {
        // m_keyringHolds stays set here because the branch for the proxy password below tests it
        // too; clearing it now would leave that second entry in the keyring.
        ForgetSecret(KeyringKey(QStringLiteral("password")));
    }
    AddTextTag(element, QStringLiteral("resource"), Resource);
    AddTextTag(element, QStringLiteral("priority"), QString::number(Priority));
    AddTextTag(element, QStringLiteral("connection_type"), QString::number(ConnectionType));
    AddTextTag(element, QStringLiteral("host"), Host);
    AddTextTag(element, QStringLiteral("port"), QString::number(Port));
    AddTextTag(element, QStringLiteral("ssl"), BoolToXMLStr(ssl));
    AddTextTag(element, QStringLiteral("socks_type"), QString::number(SocksType));
    AddTextTag(element, QStringLiteral("socks_host"), SocksHost);
    AddTextTag(element, QStringLiteral("socks_port"), QString::number(SocksPort));
    AddTextTag(element, QStringLiteral("socks_auth"), BoolToXMLStr(SocksAuth));
    AddTextTag(element, QStringLiteral("socks_username"), SocksUsername);
    TXMLTag* socksPassword = element.AddTag(QStringLiteral("socks_password"));
    if (SavePasswd) {
        if (StoreSecret(*socksPassword, KeyringKey(QStringLiteral("socks_password")), SocksPassword))
            m_keyringHolds = true;
        else if (!SocksPassword.isEmpty())
            socksPassword->AppendTag(std::make_unique<TXMLCData>(SocksPassword));
    } else if (m_keyringHolds) {
        ForgetSecret(KeyringKey(QStringLiteral("socks_password")));
        // Both entries have been asked to go by now, so later saves without "save password" leave
        // the keyring alone.
        m_keyringHolds = false;
    }
    AddTextTag(element, QStringLiteral("url"), URL);
    AddTextTag(element, QStringLiteral("poll"), QString::number(Poll));
    AddTextTag(element, QStringLiteral("num_poll_keys"), QString::number(NumPollKeys));
    SaveGroups(element, Groups);
}

void TJabberProfile::LoadGroups(const TXMLTag& element, QStringList& list)
{
    list.clear();
    const TXMLTag* groups = element.GetFirstTag(QStringLiteral("groups"));
    if (!groups) {
        // The list never comes back empty: without a "groups" element it holds just this one
        // group.
        list << IMConst::OtherContactsGroup;
        return;
    }
    for (const TXMLTag* item : groups->QueryTags(IMConst::PrefsListItem)) {
        const QString name = item->Data();
        // Names with a question mark, plain or full-width, are dropped on reading and so are
        // missing from the next save.
        if (!name.contains(u'?') && !name.contains(u'？'))
            list << name;
    }
    std::sort(list.begin(), list.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Taken out wherever sorting put it and added again at the end, so it is there exactly once
    // and last: "work", the other-contacts group and "Family" load as "Family", "work" and the
    // other-contacts group.
    list.removeAll(IMConst::OtherContactsGroup);
    list << IMConst::OtherContactsGroup;
}

void TJabberProfile::SaveGroups(TXMLTag& element, const QStringList& list)
{
    // Called from Save the element has just been cleared, so a new child is added. For an element
    // that still has its "groups", that child is reused and emptied of items and text first, or
    // the old names would stay beside the new ones.
    TXMLTag* groups = element.GetFirstTag(QStringLiteral("groups"));
    if (groups) {
        groups->ClearTags();
        groups->ClearCData();
    } else {
        groups = element.AddTag(QStringLiteral("groups"));
    }
    for (const QString& name : list)
        if (!name.isEmpty())
            AddTextTag(*groups, IMConst::PrefsListItem, name);
}
