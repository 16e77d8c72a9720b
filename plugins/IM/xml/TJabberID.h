#pragma once

#include <QString>

// A Jabber ID: user "@" domain "/" resource. Parsing only splits the text;
// IsValidJID checks it.
class TJabberID
{
public:
    TJabberID() = default;
    explicit TJabberID(const QString& text);

    void ParseJID(const QString& text);

    const QString& Raw() const { return m_raw; }
    const QString& User() const { return m_user; }
    const QString& Domain() const { return m_domain; }
    const QString& Resource() const { return m_resource; }

    // The bare JID: user "@" domain, or the domain alone.
    QString Jid() const { return m_bare; }
    // The bare JID, "/" and the resource when there is one.
    QString Full() const { return m_full; }

private:
    QString m_raw;
    QString m_user;
    QString m_domain;
    QString m_resource;
    // Made once at parsing: the contact list asks for them at every
    // presence, and they mostly share the parsed text's characters.
    QString m_bare;
    QString m_full;
};

// Character and length check of a JID: node, domain and resource each of at
// most 256 characters from their own character set; empty parts are valid.
bool IsValidJID(const QString& text);
