#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <vector>

class IMIVOPlugin;
class QDBusServiceWatcher;
class TMivoController;
class TMivoPPDB;
class TMivoRoster;

// The automation objects for other programs: the controller, the roster,
// the presence database, roster items and presences on the session bus
// under one well-known name, with the interfaces and members of the type
// library (its introspection XML is a resource). Roster items and presences
// are paths named after what they stand for, resolved at each call, so no
// object is made per call and a vanished contact or presence gives a clear
// error. A plug-in passed in is an object path of the caller, called
// without waiting for it, and dropped with its subscriptions when the
// caller leaves the bus. GUI thread only.
class TAutomationBus : public QObject
{
    Q_OBJECT
public:
    static inline const QString ServiceName = QStringLiteral("org.zarn.Mivo");
    static inline const QString ControllerPath = QStringLiteral("/Controller");
    static inline const QString RosterPath = QStringLiteral("/Roster");
    static inline const QString PPDBPath = QStringLiteral("/PPDB");
    static inline const QString LastPresencePath = QStringLiteral("/LastPresence");
    static inline const QString RosterItemPrefix = QStringLiteral("/RosterItem/");
    static inline const QString PresencePrefix = QStringLiteral("/Presence/");
    // Errors a caller sees: a member that failed (with its text).
    static inline const QString FailedError = QStringLiteral("org.zarn.Mivo.Error.Failed");

    TAutomationBus(std::shared_ptr<TMivoController> controller, std::shared_ptr<TMivoRoster> roster,
                   std::shared_ptr<TMivoPPDB> ppdb, QObject* parent = nullptr);
    ~TAutomationBus() override;

    // Registers the objects and the name on the session bus; false (and a
    // log line) when there is no session bus or the name is taken.
    bool Start();
    bool Started() const { return m_started; }

    // A path element for a text: letters and digits stay, every other byte
    // of its UTF-8 form becomes "_" and two hex digits; the empty text is "_".
    static QString EscapePathElement(const QString& text);
    static QString UnescapePathElement(const QString& element);
    static QString PresencePath(const QString& bareJid, const QString& resource);
    static QString RosterItemPath(const QString& bareJid);

    // The introspection XML of the type library.
    static const QString& TypeLibraryXML();

private:
    class Objects;
    friend class Objects;
    std::shared_ptr<IMIVOPlugin> RemotePlugin(const QString& service, const QString& path);
    void CallerLeft(const QString& service);

    std::shared_ptr<TMivoController> m_controller;
    std::shared_ptr<TMivoRoster> m_roster;
    std::shared_ptr<TMivoPPDB> m_ppdb;
    std::unique_ptr<Objects> m_objects;
    QDBusConnection m_connection;
    bool m_started = false;
    // Plug-ins of other programs by bus name and path.
    std::map<QString, std::map<QString, std::shared_ptr<IMIVOPlugin>>> m_remote;
    QDBusServiceWatcher* m_watcher = nullptr;
};
