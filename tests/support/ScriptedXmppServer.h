#pragma once

#include "ServerProcess.h"

#include <QString>
#include <QStringList>

// The scripted XMPP server of tests/fixtures/xmppscript on 127.0.0.1: the
// non-SASL login with legacy error codes, digest, zero-knowledge and token
// credentials, registration, invisible presence, a stream dropped mid-login
// and replies from the wrong sender, chosen by the user name that logs in
// (see the script). Stopped when it goes.
class ScriptedXmppServer {
public:
    explicit ScriptedXmppServer(const QString& domain = QStringLiteral("localhost"));

    bool Started() const { return port_ != 0; }
    quint16 Port() const { return port_; }
    const QString& Domain() const { return domain_; }
    // The password every scripted account has.
    static QString Password() { return QStringLiteral("secret"); }
    // Every stanza received so far, one line each:
    // "got <user> <name> type=<type> to=<to> <xml>".
    QStringList Received();
    // Waits (at most `ms`) until a received line contains the text.
    bool WaitForReceived(const QString& text, int ms = 5000);

private:
    ServerProcess process_;
    QString domain_;
    quint16 port_ = 0;
    QStringList lines_;
    QByteArray partial_;
};
