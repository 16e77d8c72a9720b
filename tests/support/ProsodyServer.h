#pragma once

#include "ServerProcess.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <utility>
#include <vector>

// Prosody from the system on 127.0.0.1 with the configuration of
// tests/fixtures/prosody: its own data folder, free ports for plain client
// streams and direct TLS, a fresh test CA, legacy auth and in-band
// registration on, no rate or size limits. Stopped when it goes.
class ProsodyServer {
public:
    struct User {
        QString name;
        QString password;
    };

    explicit ProsodyServer(const std::vector<User>& users = {},
                           const QString& domain = QStringLiteral("localhost"));
    ~ProsodyServer();

    bool Started() const { return c2sPort_ != 0; }
    const QString& Domain() const { return domain_; }
    quint16 C2SPort() const { return c2sPort_; }
    quint16 TlsPort() const { return tlsPort_; }
    // The component port (XEP-0114) of the gateways "gw.<domain>" and
    // "silent.<domain>", and their shared secret.
    quint16 ComponentPort() const { return componentPort_; }
    static QString ComponentSecret() { return QStringLiteral("zarn-component"); }
    // PEM file of the test CA that signed the server's certificate.
    QString CaFile() const { return dir_.path() + QStringLiteral("/ca.crt"); }
    QString Folder() const { return dir_.path(); }
    // Adds an account while the server runs (Prosody reads accounts on login).
    void AddUser(const User& user);
    QByteArray Log() { return process_.Output(); }
    // What the fixture module answers the user for "zarn:iq:room" and
    // "zarn:iq:recentroster": the XML of the query's children.
    void WriteLists(const QString& user, const QString& roomsXml, const QString& recentXml);
    // Writes the user's roster before the user logs in.
    struct Contact {
        QString jid;
        QString name;
        QStringList groups;
        QString subscription = QStringLiteral("both");
    };
    void SeedRoster(const QString& user, const std::vector<Contact>& contacts);
    // `count` contacts "c<i>@<domain>" named "Contact <i>", spread over
    // `groups` groups "Group <i mod groups>".
    void SeedContacts(const QString& user, int count, int groups);

private:
    bool StartOnce();

    QTemporaryDir dir_;
    QString domain_;
    ServerProcess process_;
    QByteArray startLog_;  // what Prosody wrote while it started
    quint16 c2sPort_ = 0;
    quint16 tlsPort_ = 0;
    quint16 componentPort_ = 0;
};

// The gateways of tests/fixtures/xmppcomponent on the server's component
// port: "gw.<domain>" answers agents and registration requests,
// "silent.<domain>" never answers. Stopped when it goes.
class XmppComponent {
public:
    explicit XmppComponent(const ProsodyServer& server);
    bool Started() const { return started_; }
    // One line per stanza received: component, element, type, from, to, query namespace.
    QStringList Log() const;

private:
    QTemporaryDir dir_;
    ServerProcess process_;
    bool started_ = false;
};
