// zarn-im-probe: opens an XMPP client stream the way the messaging client
// does, with a profile from a preferences file or from the command line,
// sends the stream header and prints every stream event on its own line:
//   connected <local address> | xml <element> | commerror: <why> |
//   commtimeout: <why> | disconnected | sent: <text> | recv: <text>
// Exit status 0 when the server's stream header arrived, 1 otherwise, 2 on
// bad arguments.
//
// With --user it logs in as the messaging client does (TJabberSession with
// the built-in login agent) and prints every session event on its own line
// ("/session/connected", "/session/authenticated", "/session/autherror",
// ...), and "message <from> <body>" for each message received. --register
// creates the account in band first; --send-to and --message send one chat
// message once logged in; --expect-messages waits for that many messages.
// Exit status 0 when the login succeeded (and the expected messages came).
//
// --show and --status give the presence sent after login (show "away",
// "xa", "dnd", "chat" or empty for available, and its status text).
//
// --setup ARGS... starts the client through SetupSession (ProbeSetup.h).
#include "IMConstants.h"
#include "ProbeSetup.h"
#include "TJabberProfile.h"
#include "TKeychainSecretStore.h"
#include "TPrefController.h"
#include "TJabberSession.h"
#include "TStandardAuth.h"
#include "TXMLSocketStream.h"
#include "TXMLTag.h"
#include "XMLConstants.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

// Flushes after each line so that a program reading the output through a pipe can follow events as
// they happen.
void Print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Only the opening tag is sent: the stream element stays open for the whole connection, and the
// stanzas are its children.
QString StreamHeader(const QString& domain)
{
    return QStringLiteral("<?xml version='1.0'?><stream:stream to='%1' xmlns='jabber:client' "
                          "xmlns:stream='http://etherx.jabber.org/streams'>")
        .arg(domain);
}

// Settings of one login run. An empty user, password or resource keeps what the profile already
// holds.
struct SessionOptions
{
    QString user;
    QString password;
    QString resource;
    bool registerFirst = false;
    QString sendTo;
    QString message;
    // With 0 the run is complete as soon as the login succeeds.
    int expectMessages = 0;
    // Delay in milliseconds between the run being complete and the disconnect.
    int stayMs = 0;
    QString show;
    QString status;
};

// Logs in with a session over a copy of the profile, kept in a scratch
// preferences file so that the user's own file is left alone.
int RunSession(const TJabberProfile& given, const QList<QSslCertificate>& ca, const SessionOptions& options, bool verbose)
{
    // Declared before the session so that it is destroyed after it; the directory and the
    // preferences file in it exist for as long as the session does.
    QTemporaryDir scratch;
    TJabberSession session(scratch.filePath(QStringLiteral("ZarnIM.xml")));
    TJabberProfile* profile = session.Prefs().CreateProfile(given.Name);
    *profile = given;
    // Set after the assignment above, which overwrites every field of the new profile. The
    // overrides below follow it for the same reason.
    profile->Temp = true;
    // The profile just created is taken to be the last in the list, so its index is the count less
    // one: 0 when it is the only one.
    session.ActivateProfile(session.Prefs().ProfileCount() - 1);
    if (!options.user.isEmpty())
        profile->Username = options.user;
    if (!options.password.isEmpty())
        profile->SetPassword(options.password);
    if (!options.resource.isEmpty())
        profile->Resource = options.resource;
    session.SetCaCertificates(ca);
    // The session takes ownership of the agent, which itself refers back to the session.
    session.SetAuthAgent(std::make_unique<TStandardAuth>(session));

    bool authenticated = false;
    int messages = 0;
    bool finishing = false;
    // Called after the login and after each counted message, since either can be the last thing
    // awaited. With two messages expected, the login (0 of 2) and the first message (1 of 2)
    // return early, and the second schedules the disconnect. A third finds finishing set and does
    // not start another timer.
    auto finishIfDone = [&] {
        if (finishing || !authenticated || messages < options.expectMessages)
            return;
        finishing = true;
        // Even a delay of 0 goes through the event loop, so the session is not disconnected from
        // inside its own callback. The program ends later, when the disconnected event arrives.
        QTimer::singleShot(options.stayMs, QCoreApplication::instance(), [&session] { session.Disconnect(); });
    };
    session.RegisterCallback(IMConst::SessionEvent, [&](const QString& event, TXMLTag*) {
        Print(event);
        if (event == IMConst::EvAuthenticated) {
            authenticated = true;
            // Presence goes out before the message, because servers generally deliver chat
            // messages only to resources that have announced themselves; a reply that is being
            // waited for could otherwise be missed.
            session.SetPresence(options.show, options.status, profile->Priority);
            if (!options.sendTo.isEmpty()) {
                auto message = std::make_unique<TXMLTag>(QStringLiteral("message"));
                message->SetAttribute(QStringLiteral("to"), options.sendTo);
                message->SetAttribute(QStringLiteral("type"), QStringLiteral("chat"));
                message->SetAttribute(QStringLiteral("id"), session.GenerateID());
                message->AddBasicTag(QStringLiteral("body"), options.message);
                // Ownership of the tag passes to the session, so message must not be used after
                // this.
                session.SendTag(std::move(message));
            }
            finishIfDone();
        } else if (event == IMConst::EvAuthError || event == IMConst::EvNoAccount || event == IMConst::EvRegError) {
            // A failed login or registration only disconnects here; the branch below then finds
            // authenticated false and exits with 1.
            session.Disconnect();
        } else if (event == IMConst::EvDisconnected) {
            // The result is judged at disconnect, whichever side caused it. If three messages were
            // expected and the connection drops after two, the status is 1 even though the login
            // worked.
            QCoreApplication::exit(authenticated && messages >= options.expectMessages ? 0 : 1);
        }
    });
    session.RegisterCallback(QStringLiteral("/packet/message"), [&](const QString&, TXMLTag* tag) {
        // Message stanzas without a body, such as typing notifications, are neither printed nor
        // counted towards the expected number.
        if (!tag->TagExists(QStringLiteral("body")))
            return;
        Print(QStringLiteral("message %1 %2").arg(tag->GetAttribute(QStringLiteral("from")), tag->GetBasicText(QStringLiteral("body"))));
        ++messages;
        finishIfDone();
    });
    if (verbose)
        session.RegisterDataCallback([](const QString& event, int, const QString& text) {
            // Passwords and hashes stay off the screen.
            QString shown = text;
            // The back reference makes the closing name match the opening one, and the name is
            // kept in the output: a digest element still shows as such, with three asterisks for
            // its content.
            shown.replace(QRegularExpression(QStringLiteral("<(password|digest|hash)>[^<]*</\\1>")), QStringLiteral("<\\1>***</\\1>"));
            Print((event == IMConst::EvDataSend ? QStringLiteral("sent: ") : QStringLiteral("recv: ")) + shown);
        });
    if (options.registerFirst)
        session.CreateAccount();
    // No event loop is running yet, so a refusal to start is returned directly instead of through
    // an exit call.
    if (!session.Connect())
        return 1;
    return QCoreApplication::exec();
}

} // namespace

// Chooses between three runs: client setup, a full login, or a bare stream that only waits for the
// server's header. The last two share the profile, certificates and deadline prepared here, and
// command-line values win over those of a loaded profile.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zarn-im-probe"));
    // The messaging client's own command line follows --setup unparsed.
    if (app.arguments().value(1) == QLatin1String("--setup"))
        return RunSetup(app.arguments().mid(2));

    // The setup switch is recognised only as the very first argument. Anywhere else it reaches
    // this parser, which does not know it and rejects the command line.
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Connects to an XMPP server as the messaging client does."));
    cli.addHelpOption();
    const QCommandLineOption prefs(QStringLiteral("prefs"), QStringLiteral("Preferences file holding the profile."), QStringLiteral("file"));
    const QCommandLineOption profileName(QStringLiteral("profile"), QStringLiteral("Profile name in the preferences file (default: the first)."), QStringLiteral("name"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Server domain."), QStringLiteral("domain"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Host to connect to instead of the domain."), QStringLiteral("host"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (default 5222)."), QStringLiteral("port"));
    const QCommandLineOption ssl(QStringLiteral("ssl"), QStringLiteral("TLS from the first byte."));
    const QCommandLineOption proxyType(QStringLiteral("proxy-type"), QStringLiteral("0 none, 1 SOCKS 4, 2 SOCKS 4A, 3 SOCKS 5, 4 HTTP CONNECT, 5 system."), QStringLiteral("type"));
    const QCommandLineOption proxyHost(QStringLiteral("proxy-host"), QStringLiteral("Proxy host."), QStringLiteral("host"));
    const QCommandLineOption proxyPort(QStringLiteral("proxy-port"), QStringLiteral("Proxy port."), QStringLiteral("port"));
    const QCommandLineOption proxyUser(QStringLiteral("proxy-user"), QStringLiteral("Proxy user name."), QStringLiteral("user"));
    const QCommandLineOption proxyPassword(QStringLiteral("proxy-password"), QStringLiteral("Proxy password."), QStringLiteral("password"));
    const QCommandLineOption caFile(QStringLiteral("ca-file"), QStringLiteral("PEM file of certificates trusted besides the system's."), QStringLiteral("file"));
    const QCommandLineOption keepAlive(QStringLiteral("keepalive"), QStringLiteral("Keep-alive interval in ms (default 60000)."), QStringLiteral("ms"));
    const QCommandLineOption connectTimeout(QStringLiteral("connect-timeout"), QStringLiteral("Connect time-out in ms."), QStringLiteral("ms"));
    const QCommandLineOption stay(QStringLiteral("stay"), QStringLiteral("Stay connected this long after the server's header (ms)."), QStringLiteral("ms"));
    const QCommandLineOption deadline(QStringLiteral("deadline"), QStringLiteral("Give up after this long (ms, default 60000)."), QStringLiteral("ms"));
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Print the raw traffic."));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Log in as this user."), QStringLiteral("name"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Password of the user."), QStringLiteral("password"));
    const QCommandLineOption resource(QStringLiteral("resource"), QStringLiteral("Resource (default Zarn)."), QStringLiteral("resource"));
    const QCommandLineOption registerFirst(QStringLiteral("register"), QStringLiteral("Create the account in band, then log in."));
    const QCommandLineOption sendTo(QStringLiteral("send-to"), QStringLiteral("Send a chat message to this JID once logged in."), QStringLiteral("jid"));
    const QCommandLineOption messageText(QStringLiteral("message"), QStringLiteral("Body of that message."), QStringLiteral("text"));
    const QCommandLineOption expectMessages(QStringLiteral("expect-messages"), QStringLiteral("Stay until this many messages came."), QStringLiteral("n"));
    const QCommandLineOption show(QStringLiteral("show"), QStringLiteral("Presence shown after login: away, xa, dnd, chat (default available)."), QStringLiteral("show"));
    const QCommandLineOption status(QStringLiteral("status"), QStringLiteral("Status text of that presence."), QStringLiteral("text"));
    // The parser knows only the options in this list, so a new one declared above has to be added
    // here as well.
    for (const QCommandLineOption& o : {prefs, profileName, server, host, port, ssl, proxyType, proxyHost, proxyPort, proxyUser,
                                        proxyPassword, caFile, keepAlive, connectTimeout, stay, deadline, verbose, user, password,
                                        resource, registerFirst, sendTo, messageText, expectMessages, show, status})
        cli.addOption(o);
    // Ends the program itself on a help request or an unknown option, so the code below sees only
    // options that parsed.
    cli.process(app);

    // Installed before profiles are loaded and before a session is created, so that the factory is
    // in place for either of them.
    TSecretStore::InstallFactory([] { return TKeychainSecretStore::CreateIfAvailable(); });

    // One of these two owns the profile and the raw pointer merely refers to it. They are declared
    // at this level so that the profile outlives the branch that made it and lasts until the event
    // loop returns.
    std::unique_ptr<TPrefController> prefController;
    std::unique_ptr<TJabberProfile> ownProfile;
    TJabberProfile* profile = nullptr;
    if (cli.isSet(prefs)) {
        prefController = std::make_unique<TPrefController>(cli.value(prefs));
        prefController->LoadProfiles();
        const int index = cli.isSet(profileName) ? prefController->IndexOfProfile(cli.value(profileName)) : 0;
        profile = prefController->Profile(index);
        // Covers a name that was not found as well as a file without profiles, where even the
        // default index 0 has nothing behind it.
        if (!profile) {
            Print(QStringLiteral("error: no such profile in %1").arg(cli.value(prefs)));
            return 2;
        }
    } else {
        ownProfile = std::make_unique<TJabberProfile>(QStringLiteral("probe"));
        // A fresh profile connects directly unless a proxy type is given below.
        ownProfile->SocksType = TJabberProfile::ProxyNone;
        profile = ownProfile.get();
    }
    // Each override applies only when its option was given, so a loaded profile keeps its other
    // values. Numeric options use toInt(), which turns text that is not a number into 0.
    if (cli.isSet(server))
        profile->Server = cli.value(server);
    if (cli.isSet(host))
        profile->Host = cli.value(host);
    if (cli.isSet(port))
        profile->Port = cli.value(port).toInt();
    if (cli.isSet(ssl))
        profile->ssl = true;
    if (cli.isSet(proxyType))
        profile->SocksType = cli.value(proxyType).toInt();
    if (cli.isSet(proxyHost))
        profile->SocksHost = cli.value(proxyHost);
    if (cli.isSet(proxyPort))
        profile->SocksPort = cli.value(proxyPort).toInt();
    // Giving a user name is what switches proxy authentication on; a proxy password alone leaves
    // that flag as the profile has it.
    if (cli.isSet(proxyUser)) {
        profile->SocksAuth = true;
        profile->SocksUsername = cli.value(proxyUser);
    }
    if (cli.isSet(proxyPassword))
        profile->SocksPassword = cli.value(proxyPassword);

    QList<QSslCertificate> certificates;
    if (cli.isSet(caFile)) {
        certificates = QSslCertificate::fromPath(cli.value(caFile));
        // A missing file and a file without certificates both give an empty list. Stopping here
        // reports the real cause instead of a later TLS failure.
        if (certificates.isEmpty()) {
            Print(QStringLiteral("error: no certificate in %1").arg(cli.value(caFile)));
            return 2;
        }
    }
    // Covers both remaining modes and wins over any wait in them: staying 90000 ms with the
    // default deadline ends after 60000 ms with status 1, even if the login or header had
    // succeeded.
    QTimer::singleShot(cli.isSet(deadline) ? cli.value(deadline).toInt() : 60000, &app, [] {
        Print(QStringLiteral("error: deadline passed"));
        QCoreApplication::exit(1);
    });
    // Registering without a user name also selects the login run, which then uses the name stored
    // in the profile.
    if (cli.isSet(user) || cli.isSet(registerFirst)) {
        // Options that were not given yield empty strings and zeros, the values that mean "no
        // change" or "no wait" in RunSession.
        SessionOptions options;
        options.user = cli.value(user);
        options.password = cli.value(password);
        options.resource = cli.value(resource);
        options.registerFirst = cli.isSet(registerFirst);
        options.sendTo = cli.value(sendTo);
        options.message = cli.value(messageText);
        options.expectMessages = cli.value(expectMessages).toInt();
        options.stayMs = cli.isSet(stay) ? cli.value(stay).toInt() : 0;
        options.show = cli.value(show);
        options.status = cli.value(status);
        // The empty entry stands for plain available and is also what an absent option gives. The
        // check comes before any connection is made.
        static const QStringList shows{QString(), QStringLiteral("away"), QStringLiteral("xa"), QStringLiteral("dnd"), QStringLiteral("chat")};
        if (!shows.contains(options.show)) {
            Print(QStringLiteral("error: --show takes away, xa, dnd or chat"));
            return 2;
        }
        return RunSession(*profile, certificates, options, cli.isSet(verbose));
    }

    // Without a login the stream is driven directly, with no session around it. The callbacks and
    // time-outs are set before Connect, so that they already apply to the first event.
    TXMLSocketStream stream(XMLConst::StreamRootName);
    stream.SetCaCertificates(certificates);
    if (cli.isSet(keepAlive))
        stream.SetKeepAliveInterval(cli.value(keepAlive).toInt());
    if (cli.isSet(connectTimeout))
        stream.SetConnectTimeout(cli.value(connectTimeout).toInt());
    if (cli.isSet(verbose))
        stream.SetDataCallback([](int direction, const QString& text) {
            Print((direction == IMConst::DataSent ? QStringLiteral("sent: ") : QStringLiteral("recv: ")) + text);
        });

    bool gotHeader = false;
    // The header names the server's domain even when another host is connected to: with server a
    // and host b, it is still addressed to a.
    const QString domain = profile->Server;
    const int stayMs = cli.isSet(stay) ? cli.value(stay).toInt() : 0;
    // Drives the whole exchange: connecting sends our header, the server's header starts the stay
    // timer, the timer disconnects, and the disconnect ends the program.
    stream.RegisterStreamCallback([&](const QString& event, TXMLTag* tag) {
        if (event == IMConst::StreamConnected) {
            Print(QStringLiteral("connected ") + stream.LocalAddress());
            stream.Send(StreamHeader(domain));
        } else if (event == IMConst::StreamXml) {
            Print(QStringLiteral("xml ") + tag->XML());
            // The server's opening stream tag arrives as an element with the root name; other
            // elements are printed but do not affect the exit status.
            if (tag->GetName() == XMLConst::StreamRootName) {
                gotHeader = true;
                // With the stream as context the timer cannot fire once the stream is gone, and
                // even 0 ms lets this callback return before the disconnect.
                QTimer::singleShot(stayMs, &stream, [&stream] { stream.Disconnect(); });
            }
        } else if (event == IMConst::StreamCommError || event == IMConst::StreamCommTimeout) {
            // Errors and time-outs are only printed here; the program ends on the disconnected
            // event or, failing that, at the deadline.
            Print(event + QStringLiteral(": ") + stream.ErrorText());
        } else if (event == IMConst::StreamDisconnected) {
            Print(event);
            QCoreApplication::exit(gotHeader ? 0 : 1);
        }
    });
    stream.Connect(*profile);
    return app.exec();
}
