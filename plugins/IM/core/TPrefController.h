#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QObject;
class TJabberProfile;
class TJabberCustomPres;
class TXMLTag;

// Every preference of the messaging client, kept in the XML file ZarnIM.xml
// (root "Zarn", one element per key) over three default layers, and the
// connection profiles stored in the same file.
class TPrefController
{
public:
    // Reads the file (a missing or empty one gives an empty "Zarn" root) and
    // records its full path in the user's registry. Profiles are loaded
    // separately (LoadProfiles).
    explicit TPrefController(const QString& fileName);
    ~TPrefController();
    TPrefController(const TPrefController&) = delete;
    TPrefController& operator=(const TPrefController&) = delete;

    const QString& FileName() const { return m_fileName; }
    const TXMLTag& LocalTree() const { return *m_local; }

    // Writes the whole local tree unless an update is in progress or the
    // file name is empty. The file is replaced atomically and readable by
    // its owner alone. False when it could not be written.
    bool Save();
    void BeginUpdate() { m_updating = true; }
    void EndUpdate();

    // Level 0 is the local file, 1 the server-side tree.
    QString GetString(const QString& key, int level = 0) const;
    // Decimal, or "$"-prefixed hexadecimal read as a 32-bit pattern; 0 when unreadable.
    int GetInt(const QString& key, int level = 0) const;
    bool GetBool(const QString& key, int level = 0) const;
    QStringList FillStringList(const QString& key, int level = 0) const;

    void SetString(const QString& key, const QString& value, int level = 0);
    void SetInt(const QString& key, int value, int level = 0);
    void SetBool(const QString& key, bool value, int level = 0);
    // Only the non-empty items are written.
    void SetStringList(const QString& key, const QStringList& list, int level = 0);

    // Custom presences: `presence` elements found by their `name` attribute.
    TXMLTag* FindPresenceTag(const QString& name) const;
    // The element named like the index-th `presence` element (so the first
    // of two with one name); nullptr outside the range.
    TXMLTag* PresenceTagAt(int index) const;
    // Stores the custom presence under its title, replacing one of that
    // name, and saves.
    void SetPresence(const TJabberCustomPres& presence);

    // Window positions are not kept: saving changes nothing and restoring
    // answers false, leaving the window as it is.
    void SavePosition(QObject* window);
    void SavePositionAs(QObject* window, const QString& key);
    void RestorePosition(QObject* window);
    bool RestorePositionAs(QObject* window, const QString& key);

    // The proxy of the client's web requests by "http_proxy_approach": 0 the
    // system's proxy, 2 the "http_proxy_*" preferences, else none. False with
    // a message when the system's proxy names a port that is not a number.
    bool SetupHTTPProxy(QNetworkProxy& proxy, QString* error = nullptr) const;

    // Connection profiles, in file order.
    TJabberProfile* CreateProfile(const QString& name);
    void RemoveProfile(TJabberProfile* profile);
    void LoadProfiles();
    // Replaces every `profile` element by the non-temporary profiles and saves.
    void SaveProfiles();
    int ProfileCount() const { return int(m_profiles.size()); }
    TJabberProfile* Profile(int index) const;
    // The first profile of that name, without regard to case; -1 when none.
    int IndexOfProfile(const QString& name) const;

private:
    TXMLTag* Tree(int level) const;
    TXMLTag& WritableTree(int level);
    void Changed(int level);
    // Secrets of the preferences themselves (the web proxy's password).
    static bool IsSecretKey(const QString& key);

    QString m_fileName;
    std::unique_ptr<TXMLTag> m_local;
    std::unique_ptr<TXMLTag> m_server;
    std::vector<std::unique_ptr<TJabberProfile>> m_profiles;
    bool m_serverChanged = false;
    bool m_updating = false;
    QByteArray m_savedBytes;  // what the last save wrote
};
