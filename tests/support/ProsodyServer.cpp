/*
 * Runs a real Prosody server for a test, and a Python component process connected to it. Making a
 * server creates certificates, writes the accounts straight into Prosody's storage, then fills in
 * a configuration template with free ports and starts the program, at most three times. A start
 * counts only once the log shows all three ports bound and the c2s port answers a stream. Rosters
 * and lists are likewise written as files in the server's folder. XmppComponent reads the port and
 * domain of a server, so that server must have started first.
 */
#include "ProsodyServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>

#ifndef ZARN_SOURCE_DIR
#error ZARN_SOURCE_DIR must name the source tree
#endif

namespace {

// File names are appended directly, so the closing slash is needed.
const QString kFixtureDir = QStringLiteral(ZARN_SOURCE_DIR "/tests/fixtures/prosody/");

// Prosody's storage names a host's folder with every character outside
// [A-Za-z0-9] written as "%xx" (lower-case hexadecimal).
QString EncodeStorageName(const QString& name)
{
    QString out;
    // Works on UTF-8 bytes: "a.b" becomes "a%2eb" and é becomes "%c3%a9". The quint8 cast keeps
    // bytes above 127 from turning into large numbers where char is signed.
    for (const char c : name.toUtf8()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += QLatin1Char(c);
        else
            out += QLatin1Char('%') + QStringLiteral("%1").arg(uint(quint8(c)), 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString LuaString(const QString& text)
{
    QString out = text;
    // Backslashes go first; the other way round, those added before quotes would be doubled and
    // the quotes would end the string early.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// True once the port answers a stream header with stream features.
bool AnswersStreams(quint16 port, const QString& domain)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(500))
        return false;
    socket.write(QStringLiteral("<?xml version='1.0'?><stream:stream to='%1' xmlns='jabber:client' "
                                "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>")
                     .arg(domain)
                     .toUtf8());
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    // The word may arrive split over two reads, so the reply is collected and searched as a whole,
    // for at most two seconds.
    while (timer.elapsed() < 2000 && !reply.contains("features")) {
        socket.waitForReadyRead(200);
        reply += socket.readAll();
    }
    return reply.contains("features");
}

// Another test's Prosody may take a port found free a moment before this
// one binds it. Prosody then logs the failure and runs on without the port,
// and the other server (same domain, same users) would answer in its place;
// a test talking to it meets strangers' presences and misses its own
// stanzas. So a server is ours only once it has logged each of its ports as
// active.
enum class PortsState { Waiting, Bound, Refused };

// Takes the whole log of one start, since a line may arrive in pieces. A logged failure outweighs
// any port already active, and a single port without its line means Waiting.
PortsState OwnPorts(const QByteArray& log, std::initializer_list<quint16> ports)
{
    if (log.contains("Failed to open server port") || log.contains("Error binding encrypted port"))
        return PortsState::Refused;
    const QList<QByteArray> lines = log.split('\n');
    for (quint16 port : ports) {
        // The "]:" before the number ends the address, so looking for 5222 does not match 15222;
        // the check after it rules out 52221.
        const QByteArray bound = "]:" + QByteArray::number(port);
        const bool active = std::any_of(lines.begin(), lines.end(), [&](const QByteArray& line) {
            if (!line.contains("Activated service"))
                return false;
            const int at = line.indexOf(bound);
            if (at < 0)
                return false;
            // Not a longer port that starts with the same digits.
            const int after = at + bound.size();
            return after == line.size() || !std::isdigit(static_cast<unsigned char>(line[after]));
        });
        if (!active)
            return PortsState::Waiting;
    }
    return PortsState::Bound;
}

} // namespace

// A constructor cannot use gtest's fatal assertions, so failures are recorded and the object stays
// unstarted. The accounts are written before the first start.
ProsodyServer::ProsodyServer(const std::vector<User>& users, const QString& domain) : domain_(domain)
{
    QProcess certs;
    certs.start(QStringLiteral("/bin/sh"), {kFixtureDir + QStringLiteral("make-certs.sh"), dir_.path(), domain_});
    if (!certs.waitForFinished(30000) || certs.exitCode() != 0) {
        ADD_FAILURE() << "making the test certificates failed: " << certs.readAllStandardError().toStdString();
        return;
    }
    QDir(dir_.path()).mkpath(QStringLiteral("data"));
    QDir(dir_.path()).mkpath(QStringLiteral("certs"));
    QDir(dir_.path()).mkpath(QStringLiteral("zarn"));
    for (const User& user : users)
        AddUser(user);
    // A port found free may be taken before Prosody binds it: try again.
    for (int attempt = 0; attempt < 3 && !Started(); ++attempt)
        StartOnce();
    if (!Started())
        ADD_FAILURE() << "Prosody did not start: " << (startLog_ + process_.Output()).toStdString();
}

ProsodyServer::~ProsodyServer()
{
    process_.Stop();
}

void ProsodyServer::AddUser(const User& user)
{
    const QString folder = QStringLiteral("%1/data/%2/accounts").arg(dir_.path(), EncodeStorageName(domain_));
    QDir().mkpath(folder);
    // The name is lower-cased because XMPP user names ignore case: "Alice" is stored in alice.dat.
    // An existing account of that name is overwritten.
    QFile file(folder + QLatin1Char('/') + EncodeStorageName(user.name.toLower()) + QStringLiteral(".dat"));
    if (!file.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write the account of " << user.name.toStdString();
        return;
    }
    file.write(QStringLiteral("return {\n\t[\"password\"] = %1;\n};\n").arg(LuaString(user.password)).toUtf8());
}

bool ProsodyServer::StartOnce()
{
    // Ends what an earlier attempt left running before new ports are chosen.
    process_.Stop();
    const quint16 c2s = FreeLoopbackPort();
    quint16 tls = FreeLoopbackPort();
    // Nothing holds a port between these calls, so the same number may come twice; the loops make
    // all three differ.
    while (tls == c2s)
        tls = FreeLoopbackPort();
    quint16 component = FreeLoopbackPort();
    while (component == c2s || component == tls)
        component = FreeLoopbackPort();
    QFile in(kFixtureDir + QStringLiteral("prosody.cfg.lua.in"));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QString config = QString::fromUtf8(in.readAll());
    config.replace(QStringLiteral("@DIR@"), dir_.path())
        .replace(QStringLiteral("@DOMAIN@"), domain_)
        .replace(QStringLiteral("@FIXTURE_DIR@"), kFixtureDir)
        .replace(QStringLiteral("@C2S_PORT@"), QString::number(c2s))
        .replace(QStringLiteral("@TLS_PORT@"), QString::number(tls))
        .replace(QStringLiteral("@COMPONENT_PORT@"), QString::number(component))
        .replace(QStringLiteral("@COMPONENT_SECRET@"), ComponentSecret());
    QFile out(dir_.path() + QStringLiteral("/prosody.cfg.lua"));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(config.toUtf8());
    // Closing writes out the buffered text, which Prosody must find complete when it starts.
    out.close();
    const QString ready = process_.Start(QStringLiteral("prosody"),
                                         {QStringLiteral("-F"), QStringLiteral("--config"), out.fileName()},
                                         QStringLiteral("portmanager"), 20000);
    if (ready.isEmpty())
        return false;
    // The text that ended the wait may already name bound ports, so it opens the log. Assigning,
    // not appending, drops the last attempt's log, where an old bind failure would refuse this
    // start too.
    startLog_ = ready.toUtf8() + '\n';
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000 && process_.Running()) {
        startLog_ += process_.Output();
        const PortsState ports = OwnPorts(startLog_, {c2s, tls, component});
        if (ports == PortsState::Refused)
            return false;
        if (ports == PortsState::Bound && AnswersStreams(c2s, domain_)) {
            // The ports are stored only on success, so a failed attempt leaves none of its numbers
            // behind.
            c2sPort_ = c2s;
            tlsPort_ = tls;
            componentPort_ = component;
            return true;
        }
        // Sleeps until there is output or 100 ms have passed, instead of spinning.
        process_.WaitForOutput(100);
    }
    return false;
}

void ProsodyServer::WriteLists(const QString& user, const QString& roomsXml, const QString& recentXml)
{
    // Writes two files, for example alice.rooms and alice.recent. These names are lower-cased but
    // not percent-encoded as the storage names are.
    for (const auto& [suffix, xml] : {std::pair{QStringLiteral(".rooms"), roomsXml}, std::pair{QStringLiteral(".recent"), recentXml}}) {
        QFile file(QStringLiteral("%1/zarn/%2%3").arg(dir_.path(), user.toLower(), suffix));
        if (!file.open(QIODevice::WriteOnly))
            ADD_FAILURE() << "cannot write the lists of " << user.toStdString();
        file.write(xml.toUtf8());
    }
}

void ProsodyServer::SeedRoster(const QString& user, const std::vector<Contact>& contacts)
{
    const QString folder = QStringLiteral("%1/data/%2/roster").arg(dir_.path(), EncodeStorageName(domain_));
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + EncodeStorageName(user.toLower()) + QStringLiteral(".dat"));
    if (!file.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write the roster of " << user.toStdString();
        return;
    }
    // The entry under the key false holds data about the roster itself; contacts follow under
    // their JIDs. The file is replaced, so earlier contacts are lost.
    QString lua = QStringLiteral("return {\n\t[false] = { [\"version\"] = 1; [\"pending\"] = {}; };\n");
    for (const Contact& c : contacts) {
        QString groups;
        for (const QString& group : c.groups)
            groups += QStringLiteral("[%1] = true; ").arg(LuaString(group));
        // `groups` is already Lua source and goes in unquoted; a contact without groups gets an
        // empty table. Passing all four values to one arg() call keeps a "%1" inside a name from
        // being replaced.
        lua += QStringLiteral("\t[%1] = { [\"subscription\"] = %2; [\"name\"] = %3; [\"groups\"] = { %4}; };\n")
                   .arg(LuaString(c.jid), LuaString(c.subscription), LuaString(c.name), groups);
    }
    lua += QStringLiteral("};\n");
    file.write(lua.toUtf8());
}

void ProsodyServer::SeedContacts(const QString& user, int count, int groups)
{
    std::vector<Contact> contacts;
    contacts.reserve(size_t(count));
    // Contacts are dealt out in turn: with 5 contacts and 2 groups, Group 0 gets c0, c2 and c4,
    // and Group 1 gets c1 and c3. `groups` must not be zero, nor `count` negative.
    for (int i = 0; i < count; ++i)
        contacts.push_back({QStringLiteral("c%1@%2").arg(i).arg(domain_), QStringLiteral("Contact %1").arg(i),
                            {QStringLiteral("Group %1").arg(i % groups)}});
    SeedRoster(user, contacts);
}

XmppComponent::XmppComponent(const ProsodyServer& server)
{
    const QString script = QStringLiteral(ZARN_SOURCE_DIR "/tests/fixtures/xmppcomponent/xmppcomponent.py");
    // Waits for the script to print READY before the test goes on.
    const QString ready = process_.Start(QStringLiteral("/usr/bin/python3"),
                                         {script, QStringLiteral("--port"), QString::number(server.ComponentPort()), QStringLiteral("--secret"),
                                          ProsodyServer::ComponentSecret(), QStringLiteral("--domain"), server.Domain(), QStringLiteral("--log"),
                                          dir_.path() + QStringLiteral("/stanzas.log")},
                                         QStringLiteral("READY"));
    started_ = !ready.isEmpty();
    if (!started_)
        ADD_FAILURE() << "the gateway components did not start: " << process_.Output().toStdString();
}

QStringList XmppComponent::Log() const
{
    // Read afresh at each call, so later calls see newer stanzas. A file that cannot be opened
    // gives an empty list, just like an empty one.
    QFile file(dir_.path() + QStringLiteral("/stanzas.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
