#pragma once

#include <QString>
#include <QStringList>

class TXMLTag;

// Who logs in where and how: account, server, transport and proxy, and the
// contact groups kept with it. Stored as a `profile` element of the
// preferences file.
class TJabberProfile
{
public:
    // Connection types.
    static constexpr int SocketConnection = 0;
    static constexpr int HttpPollConnection = 1;
    // Proxy types of the socket connection.
    static constexpr int ProxyNone = 0;
    static constexpr int ProxySocks4 = 1;
    static constexpr int ProxySocks4A = 2;
    static constexpr int ProxySocks5 = 3;
    static constexpr int ProxyHttpConnect = 4;
    static constexpr int ProxySystem = 5;

    // Every field from the preference defaults ("brand_profile_*").
    explicit TJabberProfile(const QString& name);

    const QString& Password() const { return m_password; }
    // Stores the text without leading and trailing blanks and control characters.
    void SetPassword(const QString& text);

    // Reads a `profile` element over the current fields.
    void Load(const TXMLTag& element);
    // Writes the profile into the element; nothing for a temporary profile.
    void Save(TXMLTag& element) const;
    // Name, user name, server, password and resource are set and the port is not 0.
    bool IsValid() const;

    static void LoadGroups(const TXMLTag& element, QStringList& list);
    static void SaveGroups(TXMLTag& element, const QStringList& list);

    QString Name;
    QString Username;
    QString Server;
    QString Resource;
    int Priority = 0;
    bool SavePasswd = false;
    int ConnectionType = SocketConnection;
    bool Temp = false;
    QString Host;
    int Port = 0;
    bool ssl = false;
    int SocksType = ProxyNone;
    QString SocksHost;
    int SocksPort = 0;
    bool SocksAuth = false;
    QString SocksUsername;
    QString SocksPassword;
    QString URL;
    int Poll = 0;
    int NumPollKeys = 0;
    QStringList Groups;

private:
    // The desktop keyring entry of this profile's passwords.
    QString KeyringKey(const QString& which) const;

    QString m_password;
    // Whether the keyring may hold this profile's passwords (they were read
    // from or written to it): only then does unticking "save password" reach
    // the keyring, so a profile that never kept one never wakes it.
    mutable bool m_keyringHolds = false;
};
