/*
 * Offers the client's automation objects on the D-Bus session bus. Start registers one virtual
 * object for the whole path tree. A call arrives in Objects::handleMessage and goes through
 * Dispatch, which finds the path's interface and checks the call against the type library;
 * Property or Call then runs the matching method of the controller, roster, PPDB, presence or
 * roster item. Failures travel as exceptions and become error replies in handleMessage. In the
 * other direction, a caller that registers a plug-in is represented by a TDBusPlugin, kept in
 * m_remote until that caller leaves the bus.
 */
#include "TAutomationBus.h"

#include "AutomationGuard.h"
#include "EAutomationError.h"
#include "TJabberPPDB.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMivoController.h"
#include "TMivoPPDB.h"
#include "TMivoPresence.h"
#include "TMivoRoster.h"
#include "TMivoRosterItem.h"
#include "TPluginHost.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QXmlStreamReader>
#include <functional>

namespace {

const QString PropertiesIface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString IntrospectableIface = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString InvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString UnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString UnknownObject = QStringLiteral("org.freedesktop.DBus.Error.UnknownObject");
const QString UnknownProperty = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
// Has two uses: the root under which the objects are registered, and the answer for "no object",
// since D-Bus has no null object path.
const QString NoPath = QStringLiteral("/");
// How long a call into another program's plug-in may take before the
// client stops waiting for its answer (it never blocks on it).
constexpr int RemoteCallTimeoutMs = 5000;

QString Iface(const char* name)
{
    // "IMIVORoster" becomes "ZODIZID.IMIVORoster". The result is the key into TypeLibrary, so it
    // has to equal the name attribute in the type library's XML.
    return QStringLiteral("ZODIZID.") + QLatin1String(name);
}

// A bad call: its D-Bus error name and text.
struct EBusError
{
    // Sent as the D-Bus error name of the reply, so it must have the form of one; an
    // EAutomationError goes out under FailedError instead.
    QString Name;
    QString Text;
};

// Turns a failed result into an exception, so that the code below can use the out parameters right
// after the call. handleMessage catches it and sends the text to the caller.
void Check(const TAutoResult& result)
{
    if (result.Failed())
        throw EAutomationError(result.Error());
}

struct MemberInfo
{
    // The types of the "in" arguments run together, in the order they stand in the XML: s, s and i
    // give "ssi", the form in which QDBusMessage::signature() reports a call.
    QString InSignature;
    // False in a default MemberInfo, which QHash::value returns for an unknown name. Dispatch can
    // therefore refuse unknown names and methods with the same test.
    bool Property = false;
    QString Type;
    bool Writable = false;
};

// Members of every interface, read from the type library's XML.
struct TypeLibrary
{
    // Interface name, then member name. Methods and properties share the inner table, so within
    // one interface a name can stand for one member; the last one read wins.
    QHash<QString, QHash<QString, MemberInfo>> Interfaces;
    // The text of each interface element as it stands in the XML, ready to be pasted into an
    // introspection answer.
    QHash<QString, QString> InterfaceXML;

    // Reads the XML in one pass. The names last seen in iface and member tell where an "arg" or
    // "property" belongs, which works because those elements are nested inside their interface and
    // method.
    TypeLibrary()
    {
        const QString& xml = TAutomationBus::TypeLibraryXML();
        QXmlStreamReader reader(xml);
        QString iface;
        QString member;
        qsizetype ifaceStart = -1;
        while (!reader.atEnd()) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::StartElement) {
                const auto name = reader.name();
                const auto attrs = reader.attributes();
                if (name == QLatin1String("interface")) {
                    iface = attrs.value(QLatin1String("name")).toString();
                    // The reader already stands behind the start tag, so its beginning is found by
                    // searching backwards from there. InterfaceXML needs that position once the
                    // closing tag is reached.
                    ifaceStart = xml.lastIndexOf(QLatin1String("<interface"), reader.characterOffset() - 1);
                } else if (name == QLatin1String("method")) {
                    member = attrs.value(QLatin1String("name")).toString();
                    // Starts with an empty signature, so a method without "in" arguments accepts
                    // only a call that brings none.
                    Interfaces[iface][member] = MemberInfo{};
                } else if (name == QLatin1String("arg") && attrs.value(QLatin1String("direction")) == QLatin1String("in")) {
                    Interfaces[iface][member].InSignature += attrs.value(QLatin1String("type")).toString();
                } else if (name == QLatin1String("property")) {
                    MemberInfo info;
                    info.Property = true;
                    info.Type = attrs.value(QLatin1String("type")).toString();
                    // Any other access, including a missing attribute, leaves the property
                    // read-only for Dispatch.
                    info.Writable = attrs.value(QLatin1String("access")) == QLatin1String("readwrite");
                    Interfaces[iface][attrs.value(QLatin1String("name")).toString()] = info;
                }
            } else if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("interface")) {
                // The offset now lies behind the closing tag, so the cut from ifaceStart holds the
                // whole element, both tags included.
                InterfaceXML[iface] = xml.mid(ifaceStart, reader.characterOffset() - ifaceStart);
            }
        }
    }

    static const TypeLibrary& Instance()
    {
        // Built on first use and unchanged afterwards, so references into it stay valid until the
        // program ends.
        static const TypeLibrary library;
        return library;
    }
};

// A plug-in of another program: only packets reach it, as a call that the
// client sends and does not wait for.
class TDBusPlugin : public IMIVOPlugin, public IMIVOAuth
{
public:
    // The service is the caller's name on the bus and the path an object inside that caller.
    // Nothing is sent from here, so a wrong path shows up only when the first call fails.
    TDBusPlugin(QDBusConnection connection, QString service, QString path)
        : m_connection(std::move(connection)), m_service(std::move(service)), m_path(std::move(path))
    {
    }
    TAutoResult Startup(std::shared_ptr<IMIVOController>) override { return {}; }
    TAutoResult Shutdown() override { return {}; }
    TAutoResult Process(const QString& xpath, const QString& event, const QString& xml) override
    {
        // Returns as soon as the call is queued. The host gets the same result whether or not the
        // other program handles the packet; a failure is only logged in CallAsync.
        CallAsync(Iface("IMIVOPlugin"), QStringLiteral("Process"), {xpath, event, xml});
        return {};
    }
    // This and the similar methods below are answered here without a message. Their texts to fill
    // in would need a reply that the client does not wait for, so those keep the values they were
    // passed with.
    TAutoResult NewChat(const QString&, std::shared_ptr<IMIVOChat>) override { return {}; }
    TAutoResult NewRoom(const QString&, std::shared_ptr<IMIVOChat>) override { return {}; }
    TAutoResult NewIM(const QString&, QString&, QString&, const QString&, QString&) override { return {}; }
    TAutoResult Configure() override { return {}; }
    TAutoResult MenuClick(const QString&) override { return {}; }
    TAutoResult MsgMenuClick(const QString&, const QString&, QString&, QString&) override { return {}; }
    TAutoResult NewOutgoingIM(const QString&, std::shared_ptr<IMIVOChat>) override { return {}; }

    TAutoResult StartAuth() override
    {
        CallAsync(Iface("IMIVOAuth"), QStringLiteral("StartAuth"), {});
        return {};
    }
    TAutoResult CancelAuth() override
    {
        CallAsync(Iface("IMIVOAuth"), QStringLiteral("CancelAuth"), {});
        return {};
    }
    // Its answer would have to be waited for: registration through another
    // program is not offered.
    TAutoResult StartRegistration(bool& RegSupported) override
    {
        RegSupported = false;
        return {};
    }
    TAutoResult CancelRegistration() override
    {
        CallAsync(Iface("IMIVOAuth"), QStringLiteral("CancelRegistration"), {});
        return {};
    }

private:
    void CallAsync(const QString& iface, const QString& member, const QVariantList& args)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path, iface, member);
        call.setArguments(args);
        // The bus must not launch a program to deliver this: a plug-in that has gone should give
        // an error, not a fresh process that knows nothing of its registration.
        call.setAutoStartService(false);
        // The watcher has no parent, because nobody waits for it. It lives until the answer, an
        // error or the timeout arrives, and then frees itself in the handler below.
        auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, RemoteCallTimeoutMs));
        // The member name is captured by value, since the handler runs long after CallAsync has
        // returned. It touches nothing of the plug-in object, which may have been freed by then.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [member](QDBusPendingCallWatcher* w) {
            if (w->isError())
                qInfo("automation: %s of a plug-in failed: %s", qUtf8Printable(member), qUtf8Printable(w->error().message()));
            w->deleteLater();
        });
    }

    QDBusConnection m_connection;
    QString m_service;
    QString m_path;
};

} // namespace

// --- The dispatch ----------------------------------------------------------

class TAutomationBus::Objects : public QDBusVirtualObject
{
public:
    explicit Objects(TAutomationBus& bus) : m_bus(bus) {}

    QString introspect(const QString& path) const override
    {
        // Gives the bare interface element; Introspection builds the complete document with its
        // node element. A path without an interface yields an empty text.
        const auto& lib = TypeLibrary::Instance();
        const QString iface = InterfaceOf(path);
        if (!iface.isEmpty())
            return lib.InterfaceXML.value(iface);
        return {};
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QDBusMessage reply;
        try {
            // Dispatch returns the reply's values: an empty list is a reply without arguments, one
            // element a single result. Exceptions are caught here so that they do not run on into
            // Qt's message delivery, and so that the caller gets an answer instead of waiting for
            // its own timeout.
            reply = message.createReply(Dispatch(message));
        } catch (const EBusError& e) {
            reply = message.createErrorReply(e.Name, e.Text);
        } catch (const EAutomationError& e) {
            reply = message.createErrorReply(FailedError, e.Text());
        } catch (const std::exception& e) {
            // Also catches standard exceptions from the code below, such as the std::out_of_range
            // a table's at() throws for a name it does not hold.
            reply = message.createErrorReply(FailedError, QString::fromUtf8(e.what()));
        }
        connection.send(reply);
        // Tells Qt that the message is dealt with. That holds for errors as well, since their
        // reply has just been sent.
        return true;
    }

private:
    static QString InterfaceOf(const QString& path)
    {
        // Goes by the form of the path alone. A presence or roster item path gets its interface
        // even when the contact is gone; PresenceAt and RosterItemAt find that out when the object
        // is used.
        if (path == ControllerPath)
            return Iface("IMIVOController");
        if (path == RosterPath)
            return Iface("IMIVORoster");
        if (path == PPDBPath)
            return Iface("IMIVOPPDB");
        if (path == LastPresencePath || path.startsWith(PresencePrefix))
            return Iface("IMIVOPresence");
        if (path.startsWith(RosterItemPrefix))
            return Iface("IMIVORosterItem");
        return {};
    }

    static QString Introspection(const QString& path)
    {
        QString xml = QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                                     " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n");
        const QString iface = InterfaceOf(path);
        if (!iface.isEmpty()) {
            // The type library describes just the client's own interfaces, so the Properties
            // interface that Dispatch answers is added by hand. Its signatures must match those
            // Dispatch expects: "s", "ss" and "ssv".
            xml += TypeLibrary::Instance().InterfaceXML.value(iface) + u'\n';
            xml += QStringLiteral("  <interface name=\"org.freedesktop.DBus.Properties\">"
                                  "<method name=\"Get\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>"
                                  "<method name=\"Set\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"in\"/></method>"
                                  "<method name=\"GetAll\"><arg type=\"s\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"out\"/></method>"
                                  "</interface>\n");
        } else if (path == NoPath) {
            // Presences and roster items are not listed at the root: a caller gets their paths
            // from the roster, the PPDB and its LastPresence property.
            for (const QString& child : {QStringLiteral("Controller"), QStringLiteral("Roster"), QStringLiteral("PPDB")})
                xml += QStringLiteral("  <node name=\"%1\"/>\n").arg(child);
        }
        xml += QStringLiteral("</node>\n");
        return xml;
    }

    QVariantList Dispatch(const QDBusMessage& message)
    {
        const QString path = message.path();
        const QString member = message.member();
        // Comes before the lookup of the interface, because the root has none and must still be
        // open to introspection.
        if (message.interface() == IntrospectableIface && member == QLatin1String("Introspect"))
            return {Introspection(path)};
        const QString iface = InterfaceOf(path);
        if (iface.isEmpty())
            throw EBusError{UnknownObject, QStringLiteral("No object at %1").arg(path)};
        // Binds to the copy that value() returns, which lives as long as the reference. The
        // iterator taken from it further down is valid for that reason.
        const auto& members = TypeLibrary::Instance().Interfaces.value(iface);
        const QVariantList args = message.arguments();

        if (message.interface() == PropertiesIface) {
            if (member == QLatin1String("GetAll")) {
                // The signature is tested before any argument is touched: args.at(n) on a list
                // that is too short would be an invalid access.
                ExpectSignature(message, QStringLiteral("s"));
                // A map of this type goes out as a{sv}. One getter that fails makes the whole
                // GetAll fail, since its exception leaves the loop.
                QVariantMap all;
                for (auto it = members.begin(); it != members.end(); ++it)
                    if (it->Property)
                        all.insert(it.key(), Property(path, iface, it.key(), nullptr));
                return {all};
            }
            if (member == QLatin1String("Get")) {
                ExpectSignature(message, QStringLiteral("ss"));
                const QString name = args.at(1).toString();
                // An unknown name yields a default MemberInfo with Property false, so it ends here
                // together with the names of methods. The reads in Property rely on this check.
                if (args.at(0).toString() != iface || !members.value(name).Property)
                    throw EBusError{UnknownProperty, QStringLiteral("No property %1 in %2").arg(name, args.at(0).toString())};
                // The reply of Get is declared as a variant. Without the QDBusVariant around it,
                // the value would be sent as a plain s, i or b.
                return {QVariant::fromValue(QDBusVariant(Property(path, iface, name, nullptr)))};
            }
            if (member == QLatin1String("Set")) {
                ExpectSignature(message, QStringLiteral("ssv"));
                const QString name = args.at(1).toString();
                const MemberInfo info = members.value(name);
                if (args.at(0).toString() != iface || !info.Property)
                    throw EBusError{UnknownProperty, QStringLiteral("No property %1 in %2").arg(name, args.at(0).toString())};
                // Also protects Property, where some table entries have no setter: a name that
                // passes here must have one.
                if (!info.Writable)
                    throw EBusError{QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"), QStringLiteral("%1 is read-only").arg(name)};
                // Two layers: the argument arrives as a QDBusVariant, and the value the caller
                // sent lies inside it.
                const QVariant value = args.at(2).value<QDBusVariant>().variant();
                // The signature "ssv" says nothing about what the variant holds, so its type is
                // compared here. A property declared "i" takes a 32-bit integer and refuses the
                // text "5"; a property of another type takes a string.
                const bool typeOk = info.Type == QLatin1String("i") ? value.metaType().id() == QMetaType::Int
                                                                    : value.metaType().id() == QMetaType::QString;
                if (!typeOk)
                    throw EBusError{InvalidArgs, QStringLiteral("%1 takes type %2").arg(name, info.Type)};
                // The result is dropped: with a value given, Property writes and returns an empty
                // variant, and Set replies without arguments.
                Property(path, iface, name, &value);
                return {};
            }
            throw EBusError{UnknownMethod, QStringLiteral("No method %1").arg(member)};
        }
        // D-Bus lets a caller leave the interface out. An empty one is accepted and means the
        // interface of the object at this path.
        if (!message.interface().isEmpty() && message.interface() != iface)
            throw EBusError{UnknownMethod, QStringLiteral("No interface %1 at %2").arg(message.interface(), path)};
        const auto found = members.find(member);
        if (found == members.end() || found->Property)
            throw EBusError{UnknownMethod, QStringLiteral("No method %1 in %2").arg(member, iface)};
        // From here on the arguments have the number and the types the type library declares. Call
        // and CallController index them without further checks, so the XML and the code must agree
        // on every method.
        ExpectSignature(message, found->InSignature);
        return Call(message, path, iface, member, args);
    }

    static void ExpectSignature(const QDBusMessage& message, const QString& signature)
    {
        // An exact comparison of the whole text: a method declared "ssi" refuses "ss" as well as
        // "ssu". Nothing is converted or filled in.
        if (message.signature() != signature)
            throw EBusError{InvalidArgs, QStringLiteral("%1 takes arguments \"%2\", not \"%3\"")
                                             .arg(message.member(), signature, message.signature())};
    }

    // --- objects behind paths --------------------------------------------

    static std::shared_ptr<TMivoPresence> PresenceAt(const QString& path)
    {
        // Each call looks its presence up again from the path; no object is kept for a caller. A
        // path may thus outlive what it names, and using it then gives an error rather than stale
        // data.
        if (!MainSession)
            throw EAutomationError(Automation::NoSessionText);
        const TJabberPPDB& ppdb = MainSession->PPDB();
        if (path == LastPresencePath) {
            if (!ppdb.LastPresence())
                throw EAutomationError(Automation::NoPresenceYetText);
            // This path follows the session: it stands for whichever presence is the last one at
            // the time of the call, not for the one that was last when the caller read the path.
            return TMivoPresence::ForLastPresence(ppdb.LastPresence());
        }
        // Exactly two elements, the bare JID and the resource. A "/" inside a resource cannot add
        // a third, because it is escaped to "_2f", and an empty resource is still there as "_".
        const QStringList parts = path.mid(PresencePrefix.size()).split(u'/');
        if (parts.size() != 2)
            throw EBusError{UnknownObject, QStringLiteral("No object at %1").arg(path)};
        const QString jid = UnescapePathElement(parts.at(0));
        const QString resource = UnescapePathElement(parts.at(1));
        const TJabberPres* pres = ppdb.FindPres(jid, resource);
        // A presence of another resource is not accepted in place of the one the path names. Case
        // is ignored, as the rest of the resource alone tells them apart here.
        if (!pres || pres->FromJID().Resource().compare(resource, Qt::CaseInsensitive) != 0)
            throw EAutomationError(Automation::PresenceGoneText);
        return std::make_shared<TMivoPresence>(jid, pres);
    }

    static std::shared_ptr<TMivoRosterItem> RosterItemAt(const QString& path)
    {
        if (!MainSession)
            throw EAutomationError(Automation::NoSessionText);
        const QString jid = UnescapePathElement(path.mid(RosterItemPrefix.size()));
        const TJabberRosterItem* item = MainSession->Roster().Find(jid);
        if (!item)
            throw EAutomationError(Automation::ContactGoneText);
        // The key is in lower case, as RosterItemPath writes it, so a path typed with capitals
        // gives the same object.
        return std::make_shared<TMivoRosterItem>(jid.toLower(), item);
    }

    static QString PathOf(const std::shared_ptr<IMIVOPresence>& presence)
    {
        // The cast yields null for an empty pointer too, so "nothing found" and "target gone" both
        // end as NoPath. The path is built from the presence's own sender, not from what the
        // caller searched for.
        auto* object = dynamic_cast<TMivoPresence*>(presence.get());
        const TJabberPres* pres = object ? object->Target() : nullptr;
        return pres ? PresencePath(pres->FromJID().Jid(), pres->FromJID().Resource()) : NoPath;
    }

    static QString PathOf(const std::shared_ptr<IMIVORosterItem>& item)
    {
        // Works like the overload for presences, but takes the stored key, since that is what
        // RosterItemAt turns back into a lookup.
        auto* object = dynamic_cast<TMivoRosterItem*>(item.get());
        return object && object->Target() ? RosterItemPath(object->Key()) : NoPath;
    }

    static QVariant ObjectPath(const QString& path) { return QVariant::fromValue(QDBusObjectPath(path)); }

    // Reads a property, or writes it when `value` is given.
    QVariant Property(const QString& path, const QString& iface, const QString& name, const QVariant* value)
    {
        QString s;
        int i = 0;
        bool b = false;
        // The branches for the controller and the PPDB only read and do not look at "value". A
        // property made writable there in the type library needs a writing branch here first.
        if (iface == Iface("IMIVOController")) {
            TMivoController& c = *m_bus.m_controller;
            // Tables by result type: the member pointers are wrapped so that one line can call the
            // getter that fits the name. They are built once, on first use.
            static const std::map<QString, std::function<TAutoResult(TMivoController&, QString&)>> texts = {
                {QStringLiteral("Username"), &TMivoController::Get_Username},
                {QStringLiteral("Server"), &TMivoController::Get_Server},
                {QStringLiteral("resource"), &TMivoController::Get_resource},
                {QStringLiteral("PresenceStatus"), &TMivoController::Get_PresenceStatus},
                {QStringLiteral("PresenceShow"), &TMivoController::Get_PresenceShow},
                {QStringLiteral("LocalIP"), &TMivoController::Get_LocalIP},
            };
            static const std::map<QString, std::function<TAutoResult(TMivoController&, bool&)>> flags = {
                {QStringLiteral("Connected"), &TMivoController::Get_Connected},
                {QStringLiteral("IsPaused"), &TMivoController::Get_IsPaused},
                {QStringLiteral("IsInvisible"), &TMivoController::Get_IsInvisible},
            };
            if (auto it = texts.find(name); it != texts.end()) {
                Check(it->second(c, s));
                return s;
            }
            if (auto it = flags.find(name); it != flags.end()) {
                Check(it->second(c, b));
                return b;
            }
            if (name == QLatin1String("Port")) {
                Check(c.Get_Port(i));
                return i;
            }
            if (name == QLatin1String("Priority")) {
                Check(c.Get_Priority(i));
                return i;
            }
            if (name == QLatin1String("Roster")) {
                std::shared_ptr<IMIVORoster> roster;
                // Called for its result alone: a failure becomes an error reply. The object itself
                // is not used, because a caller gets a path, and the roster has a fixed one.
                Check(c.Get_Roster(roster));
                return ObjectPath(RosterPath);
            }
            // Whatever name is left is taken to be PPDB. A property added to this interface in the
            // type library needs a branch above, or it would be answered with this path.
            std::shared_ptr<IMIVOPPDB> ppdb;
            Check(c.Get_PPDB(ppdb));
            return ObjectPath(PPDBPath);
        }
        if (iface == Iface("IMIVOPPDB")) {
            if (name == QLatin1String("Count")) {
                Check(m_bus.m_ppdb->Get_Count(i));
                return i;
            }
            std::shared_ptr<IMIVOPresence> last;
            Check(m_bus.m_ppdb->Get_LastPresence(last));
            // Gives the fixed path instead of PathOf(last), so that the caller holds a path that
            // keeps up with later presences. NoPath means there has been none yet.
            return ObjectPath(last ? LastPresencePath : NoPath);
        }
        if (iface == Iface("IMIVOPresence")) {
            const auto p = PresenceAt(path);
            using Getter = TAutoResult (TMivoPresence::*)(QString&);
            using Setter = TAutoResult (TMivoPresence::*)(const QString&);
            static const std::map<QString, std::pair<Getter, Setter>> texts = {
                {QStringLiteral("PresType"), {&TMivoPresence::Get_PresType, &TMivoPresence::Set_PresType}},
                {QStringLiteral("Status"), {&TMivoPresence::Get_Status, &TMivoPresence::Set_Status}},
                {QStringLiteral("Show"), {&TMivoPresence::Get_Show, &TMivoPresence::Set_Show}},
                {QStringLiteral("ErrorString"), {&TMivoPresence::Get_ErrorString, &TMivoPresence::Set_ErrorString}},
                {QStringLiteral("toJid"), {&TMivoPresence::Get_toJid, &TMivoPresence::Set_toJid}},
                {QStringLiteral("fromJid"), {&TMivoPresence::Get_fromJid, &TMivoPresence::Set_fromJid}},
            };
            if (name == QLatin1String("Priority")) {
                // A write returns an empty variant, which Dispatch ignores. The type has been
                // checked there, so toInt() gets a real integer.
                if (value) {
                    Check(p->Set_Priority(value->toInt()));
                    return {};
                }
                Check(p->Get_Priority(i));
                return i;
            }
            // A property missing from the table makes at() throw std::out_of_range, which
            // handleMessage answers with FailedError. A new text property therefore needs an entry
            // above as well as one in the type library.
            const auto& [get, set] = texts.at(name);
            if (value) {
                Check(((*p).*set)(value->toString()));
                return {};
            }
            Check(((*p).*get)(s));
            return s;
        }
        // IMIVORosterItem
        const auto r = RosterItemAt(path);
        if (name == QLatin1String("GroupCount")) {
            Check(r->Get_GroupCount(i));
            return i;
        }
        using Getter = TAutoResult (TMivoRosterItem::*)(QString&);
        using Setter = TAutoResult (TMivoRosterItem::*)(const QString&);
        // Entries with nullptr for a setter must stay read-only in the type library. Dispatch's
        // test of Writable is what keeps a write from reaching them, and calling through a null
        // member pointer is undefined.
        static const std::map<QString, std::pair<Getter, Setter>> texts = {
            {QStringLiteral("JabberID"), {&TMivoRosterItem::Get_JabberID, &TMivoRosterItem::Set_JabberID}},
            {QStringLiteral("Subscription"), {&TMivoRosterItem::Get_Subscription, &TMivoRosterItem::Set_Subscription}},
            {QStringLiteral("Ask"), {&TMivoRosterItem::Get_Ask, nullptr}},
            {QStringLiteral("nickname"), {&TMivoRosterItem::Get_nickname, &TMivoRosterItem::Set_nickname}},
            {QStringLiteral("RawNickname"), {&TMivoRosterItem::Get_RawNickname, nullptr}},
        };
        const auto& [get, set] = texts.at(name);
        if (value) {
            Check(((*r).*set)(value->toString()));
            return {};
        }
        Check(((*r).*get)(s));
        return s;
    }

    QVariantList Call(const QDBusMessage& message, const QString& path, const QString& iface, const QString& member,
                      const QVariantList& a)
    {
        // Short forms for the n-th argument as text, integer, flag and 64-bit integer. They do not
        // test the index: Dispatch has compared the signature before calling.
        auto S = [&](int n) { return a.at(n).toString(); };
        auto I = [&](int n) { return a.at(n).toInt(); };
        auto B = [&](int n) { return a.at(n).toBool(); };
        auto X = [&](int n) { return a.at(n).toLongLong(); };
        QString s;
        int i = 0;
        bool b = false;

        if (iface == Iface("IMIVORoster")) {
            TMivoRoster& r = *m_bus.m_roster;
            if (member == QLatin1String("Fetch"))
                Check(r.Fetch());
            else if (member == QLatin1String("SaveBookmarks"))
                Check(r.SaveBookmarks());
            else if (member == QLatin1String("AddItem"))
                Check(r.AddItem(S(0), S(1), S(2), B(3)));
            else if (member == QLatin1String("AddBookmark"))
                Check(r.AddBookmark(S(0), S(1), S(2), S(3), B(4)));
            else if (member == QLatin1String("RemoveBookmark"))
                Check(r.RemoveBookmark(S(0)));
            else if (member == QLatin1String("Count")) {
                Check(r.Count(i));
                return {i};
            } else {
                std::shared_ptr<IMIVORosterItem> item;
                // Find and Item share this branch, so any other method declared for the roster
                // would be run as Item. A new one needs its own test above.
                Check(member == QLatin1String("Find") ? r.Find(S(0), item) : r.Item(I(0), item));
                // Nothing found is not an error: PathOf turns an empty item into "/", and the
                // caller has to compare with that.
                return {ObjectPath(PathOf(item))};
            }
            return {};
        }
        if (iface == Iface("IMIVOPPDB")) {
            std::shared_ptr<IMIVOPresence> pres;
            // Whatever is not Find runs as Next. Both take the same two texts and return a path,
            // "/" when there is no presence to give.
            Check(member == QLatin1String("Find") ? m_bus.m_ppdb->Find(S(0), S(1), pres) : m_bus.m_ppdb->Next(S(0), S(1), pres));
            return {ObjectPath(PathOf(pres))};
        }
        if (iface == Iface("IMIVOPresence")) {
            const auto p = PresenceAt(path);
            if (member == QLatin1String("xml")) {
                Check(p->xml(s));
                return {s};
            }
            // With xml handled above, isSubscription is what remains.
            Check(p->isSubscription(b));
            return {b};
        }
        if (iface == Iface("IMIVORosterItem")) {
            const auto r = RosterItemAt(path);
            if (member == QLatin1String("Group")) {
                Check(r->Group(I(0), s));
                return {s};
            }
            if (member == QLatin1String("xml")) {
                Check(r->xml(s));
                return {s};
            }
            // Group and xml have returned by now. What is not Remove runs as Update, so a further
            // method without arguments must be tested for before this line.
            Check(member == QLatin1String("Remove") ? r->Remove() : r->Update());
            return {};
        }
        // The interfaces above have all returned, which leaves the controller. The argument
        // helpers are handed on so that they need not be written twice.
        return CallController(message, member, a, S, I, B, X);
    }

    // A template because the helpers are lambdas, whose types have no name to write in a parameter
    // list.
    template <typename FS, typename FI, typename FB, typename FX>
    QVariantList CallController(const QDBusMessage& message, const QString& m, const QVariantList& a, FS S, FI I, FB B, FX X)
    {
        TMivoController& c = *m_bus.m_controller;
        QString s;
        int i = 0;
        bool b = false;
        qint64 x = 0;
        auto is = [&](const char* name) { return m == QLatin1String(name); };
        // Members that take texts and give nothing.
        using Text1 = TAutoResult (TMivoController::*)(const QString&);
        // The controller's many methods are sorted by their shape, so that one call line serves a
        // whole table. An entry must fit the type library: a method listed here needs the
        // signature "s" there, or S(0) would read a missing or wrong argument.
        static const std::map<QString, Text1> oneText = {
            {QStringLiteral("Send"), &TMivoController::Send},
            {QStringLiteral("GetProfile"), &TMivoController::GetProfile},
            {QStringLiteral("removePluginMenu"), &TMivoController::removePluginMenu},
            {QStringLiteral("getAgentList"), &TMivoController::getAgentList},
            {QStringLiteral("Block"), &TMivoController::Block},
            {QStringLiteral("UnBlock"), &TMivoController::UnBlock},
            {QStringLiteral("startSearch"), &TMivoController::startSearch},
            {QStringLiteral("startInstantMsg"), &TMivoController::startInstantMsg},
            {QStringLiteral("startBrowser"), &TMivoController::startBrowser},
            {QStringLiteral("removeBrowseNS"), &TMivoController::removeBrowseNS},
            {QStringLiteral("removeDiscoItem"), &TMivoController::removeDiscoItem},
            {QStringLiteral("removeDiscoFeature"), &TMivoController::removeDiscoFeature},
            {QStringLiteral("removePresenceXML"), &TMivoController::removePresenceXML},
            {QStringLiteral("removeContactMenu"), &TMivoController::removeContactMenu},
        };
        // Members that take one text and give one.
        using TextToText = TAutoResult (TMivoController::*)(const QString&, QString&);
        static const std::map<QString, TextToText> textToText = {
            {QStringLiteral("addPluginMenu"), &TMivoController::addPluginMenu},
            {QStringLiteral("getPrefAsString"), &TMivoController::getPrefAsString},
            {QStringLiteral("registerBrowseNS"), &TMivoController::registerBrowseNS},
            {QStringLiteral("registerDiscoFeature"), &TMivoController::registerDiscoFeature},
            {QStringLiteral("registerPresenceXML"), &TMivoController::registerPresenceXML},
            {QStringLiteral("addContactMenu"), &TMivoController::addContactMenu},
            {QStringLiteral("addMessageMenu"), &TMivoController::addMessageMenu},
        };
        using TextToFlag = TAutoResult (TMivoController::*)(const QString&, bool&);
        static const std::map<QString, TextToFlag> textToFlag = {
            {QStringLiteral("isRosterJID"), &TMivoController::isRosterJID},
            {QStringLiteral("isSubscribed"), &TMivoController::isSubscribed},
            {QStringLiteral("isBlocked"), &TMivoController::isBlocked},
            {QStringLiteral("getPrefAsBool"), &TMivoController::getPrefAsBool},
        };
        using NoArgs = TAutoResult (TMivoController::*)();
        static const std::map<QString, NoArgs> noArgs = {
            {QStringLiteral("Connect"), &TMivoController::Connect},
            {QStringLiteral("Disconnect"), &TMivoController::Disconnect},
            {QStringLiteral("showPrefs"), &TMivoController::showPrefs},
            {QStringLiteral("showCustomPresDialog"), &TMivoController::showCustomPresDialog},
            {QStringLiteral("showDebug"), &TMivoController::showDebug},
            {QStringLiteral("showLogin"), &TMivoController::showLogin},
        };
        using Text3 = TAutoResult (TMivoController::*)(const QString&, const QString&, const QString&);
        static const std::map<QString, Text3> threeTexts = {
            {QStringLiteral("StartChat"), &TMivoController::StartChat},
            {QStringLiteral("startRoom"), &TMivoController::startRoom},
            {QStringLiteral("showJoinRoom"), &TMivoController::showJoinRoom},
            {QStringLiteral("setAuthJID"), &TMivoController::setAuthJID},
        };
        // The tables have no name in common, so the order in which they are searched does not
        // matter. A name found in none of them goes on to the chain of single tests.
        if (auto it = oneText.find(m); it != oneText.end()) {
            Check((c.*(it->second))(S(0)));
            return {};
        }
        if (auto it = textToText.find(m); it != textToText.end()) {
            Check((c.*(it->second))(S(0), s));
            return {s};
        }
        if (auto it = textToFlag.find(m); it != textToFlag.end()) {
            Check((c.*(it->second))(S(0), b));
            return {b};
        }
        if (auto it = noArgs.find(m); it != noArgs.end()) {
            Check((c.*(it->second))());
            return {};
        }
        if (auto it = threeTexts.find(m); it != threeTexts.end()) {
            Check((c.*(it->second))(S(0), S(1), S(2)));
            return {};
        }
        if (is("RegisterCallback")) {
            // For a received call, service() is the sender's own name on the bus. The caller can
            // therefore register only objects of its own process, by path, and not point the
            // client at another program.
            const auto plugin = m_bus.RemotePlugin(message.service(), a.at(1).value<QDBusObjectPath>().path());
            Check(c.RegisterCallback(S(0), plugin, i));
            return {i};
        }
        if (is("setPluginAuth")) {
            const auto plugin = m_bus.RemotePlugin(message.service(), a.at(0).value<QDBusObjectPath>().path());
            // TDBusPlugin implements both interfaces, so the cast shares ownership of the same
            // object. If the caller has registered that path as a plug-in before, RemotePlugin
            // returns the one already made.
            Check(c.setPluginAuth(std::dynamic_pointer_cast<IMIVOAuth>(plugin)));
            return {};
        }
        if (is("UnRegisterCallback"))
            Check(c.UnRegisterCallback(I(0)));
        else if (is("ChangePresence"))
            Check(c.ChangePresence(S(0), S(1), I(2)));
        else if (is("setPresence"))
            Check(c.setPresence(S(0), S(1), I(2)));
        else if (is("CreateDockableWindow"))
            Check(c.CreateDockableWindow(X(0), S(1)));
        else if (is("monitorImplicitRegJID"))
            Check(c.monitorImplicitRegJID(S(0), B(1)));
        else if (is("setPrefAsString"))
            Check(c.setPrefAsString(S(0), S(1)));
        else if (is("setPrefAsInt"))
            Check(c.setPrefAsInt(S(0), I(1)));
        else if (is("setPrefAsBool"))
            Check(c.setPrefAsBool(S(0), B(1)));
        else if (is("showToast"))
            Check(c.showToast(S(0), X(1), I(2)));
        else if (is("trackWindowsMsg"))
            Check(c.trackWindowsMsg(I(0)));
        else if (is("setAuthenticated"))
            Check(c.setAuthenticated(B(0), S(1)));
        else if (is("SkinForm"))
            Check(c.SkinForm(X(0)));
        else if (is("getPrefAsInt")) {
            Check(c.getPrefAsInt(S(0), i));
            return {i};
        } else if (is("getAgentService")) {
            Check(c.getAgentService(S(0), S(1), s));
            return {s};
        } else if (is("registerDiscoItem")) {
            Check(c.registerDiscoItem(S(0), S(1), s));
            return {s};
        } else if (is("generateID")) {
            Check(c.generateID(s));
            return {s};
        } else if (is("findChat")) {
            // A 64-bit result, so it goes out as D-Bus type x and not as i.
            Check(c.findChat(S(0), S(1), x));
            return {x};
        } else if (is("getActiveContact")) {
            Check(c.getActiveContact(s));
            return {s};
        } else if (is("getActiveGroup")) {
            Check(c.getActiveGroup(s));
            return {s};
        } else if (is("getActiveContacts")) {
            Check(c.getActiveContacts(B(0), s));
            return {s};
        } else {
            // Reached by a method that the type library declares but that has neither a table
            // entry nor a test here. The caller is told so, rather than given an empty success.
            throw EBusError{UnknownMethod, QStringLiteral("No method %1").arg(m)};
        }
        // The methods in the chain that have no result end here with an empty reply.
        return {};
    }

    // The bus owns this object through m_objects, so the reference is valid for as long as the
    // object exists.
    TAutomationBus& m_bus;
};

// --- The bus ------------------------------------------------------------------

TAutomationBus::TAutomationBus(std::shared_ptr<TMivoController> controller, std::shared_ptr<TMivoRoster> roster,
                               std::shared_ptr<TMivoPPDB> ppdb, QObject* parent)
    : QObject(parent),
      m_controller(std::move(controller)),
      m_roster(std::move(roster)),
      m_ppdb(std::move(ppdb)),
      m_objects(std::make_unique<Objects>(*this)),
      m_connection(QStringLiteral("zarn-automation-unconnected"))
{
}

TAutomationBus::~TAutomationBus()
{
    // The objects leave the bus first, so that no call can come in for a bus that is being taken
    // apart. Without a registration there is nothing to undo.
    if (m_started) {
        m_connection.unregisterService(ServiceName);
        m_connection.unregisterObject(NoPath, QDBusConnection::UnregisterTree);
    }
    // The plug-ins are still held by m_remote at this point, so the pointers passed on are valid;
    // the map lets go of them only after this body has ended.
    for (auto& [service, plugins] : m_remote)
        for (auto& [path, plugin] : plugins)
            FreePluginProxiesOf(plugin.get());
}

bool TAutomationBus::Start()
{
    // Without an address libdbus would try to launch a bus of its own,
    // which would outlive the client.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        // Not having a bus is no failure of the client: Start returns false and the objects are
        // simply not reachable from other programs.
        qInfo("automation: no session bus address; the automation objects stay in the process");
        return false;
    }
    m_connection = QDBusConnection::sessionBus();
    if (!m_connection.isConnected()) {
        qInfo("automation: no session bus: %s", qUtf8Printable(m_connection.lastError().message()));
        return false;
    }
    // With SubPath this one object receives the calls for every path below "/". Presences and
    // roster items come and go without being registered one by one.
    if (!m_connection.registerVirtualObject(NoPath, m_objects.get(), QDBusConnection::SubPath)) {
        qInfo("automation: cannot register the objects: %s", qUtf8Printable(m_connection.lastError().message()));
        return false;
    }
    // Set before the name is requested: the objects are registered by now, and the destructor must
    // take them off again even if the name turns out to be taken.
    m_started = true;
    if (!m_connection.registerService(ServiceName)) {
        qInfo("automation: the name %s is taken: %s", qUtf8Printable(ServiceName), qUtf8Printable(m_connection.lastError().message()));
        return false;
    }
    // Created last, so it is null unless Start has succeeded; RemotePlugin tests for that. The bus
    // is its parent and frees it.
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(m_connection);
    // Only the departure of a caller matters. The names to watch are added by RemotePlugin when a
    // plug-in is registered.
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &TAutomationBus::CallerLeft);
    return true;
}

std::shared_ptr<IMIVOPlugin> TAutomationBus::RemotePlugin(const QString& service, const QString& path)
{
    // Tested before the map is touched, so a refused registration leaves no empty entry behind.
    if (service.isEmpty() || path.isEmpty())
        throw EBusError{InvalidArgs, QStringLiteral("No caller to call back")};
    auto& plugins = m_remote[service];
    // One proxy for each pair of service and path. Registering the same object twice, or as
    // plug-in and as authenticator, gives the same pointer, which lets CallerLeft clean up once
    // for both.
    auto& plugin = plugins[path];
    if (!plugin) {
        plugin = std::make_shared<TDBusPlugin>(m_connection, service, path);
        // A service with several plug-ins is watched once, so its departure is reported once and
        // CallerLeft removes them all together.
        if (m_watcher && !m_watcher->watchedServices().contains(service))
            m_watcher->addWatchedService(service);
    }
    return plugin;
}

void TAutomationBus::CallerLeft(const QString& service)
{
    const auto it = m_remote.find(service);
    // Nothing of that service is left to free, for instance when its entry has already been
    // removed.
    if (it == m_remote.end())
        return;
    // The plug-ins are moved out and the entry erased before anything is freed. Code run by the
    // freeing then sees a map without this caller, while the local variable keeps the objects
    // alive until the loop is done.
    const auto plugins = std::move(it->second);
    m_remote.erase(it);
    m_watcher->removeWatchedService(service);
    for (const auto& [path, plugin] : plugins)
        FreePluginProxiesOf(plugin.get());
}

QString TAutomationBus::EscapePathElement(const QString& text)
{
    // A path element may not be empty, so a lone "_" stands for the empty text. It cannot be
    // mistaken for an underscore, which is written as "_5f".
    if (text.isEmpty())
        return QStringLiteral("_");
    QString out;
    for (const char c : text.toUtf8()) {
        // char may be signed: without the cast, a byte above 0x7F would be negative and would not
        // come out as two hexadecimal digits.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            out += QLatin1Char(c);
        else
            out += QStringLiteral("_%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    // Each escape has exactly two digits, padded with a zero, which is what UnescapePathElement
    // counts on when it skips ahead.
    return out;
}

QString TAutomationBus::UnescapePathElement(const QString& element)
{
    if (element == QLatin1String("_"))
        return {};
    // Bytes are collected first and decoded together at the end, since the bytes of one character
    // may come from several escapes.
    QByteArray bytes;
    for (qsizetype i = 0; i < element.size(); ++i) {
        // Both digits must lie inside the text. In "a_40" the "_" is at 1 and 1 + 2 < 4 holds,
        // giving "@"; in "a_4" it does not, and the characters are taken as they are.
        if (element.at(i) == u'_' && i + 2 < element.size()) {
            bytes += char(element.mid(i + 1, 2).toInt(nullptr, 16));
            // Skips the two digits; the loop's own step then moves past the last of them.
            i += 2;
        } else {
            bytes += element.at(i).toLatin1();
        }
    }
    return QString::fromUtf8(bytes);
}

QString TAutomationBus::PresencePath(const QString& bareJid, const QString& resource)
{
    // The bare JID is put in lower case, so different spellings of one contact share a path. The
    // resource keeps its case, and PresenceAt ignores case when it compares.
    return PresencePrefix + EscapePathElement(bareJid.toLower()) + u'/' + EscapePathElement(resource);
}

QString TAutomationBus::RosterItemPath(const QString& bareJid)
{
    // Written in lower case for the same reason, and RosterItemAt builds its key the same way.
    return RosterItemPrefix + EscapePathElement(bareJid.toLower());
}

const QString& TAutomationBus::TypeLibraryXML()
{
    static const QString xml = [] {
        // Read once from the program's resources. If it cannot be opened the text stays empty;
        // TypeLibrary then knows no members, and calls to the objects end in UnknownMethod or
        // UnknownProperty.
        QFile file(QStringLiteral(":/zarn/im/ZODIZID.xml"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return xml;
}
