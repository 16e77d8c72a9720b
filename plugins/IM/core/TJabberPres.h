#pragma once

#include "TJabberID.h"
#include "TXMLTag.h"

#include <memory>

// A presence stanza as a model: sender and addressee, type, show, status,
// priority and the error code of a refused one. The element itself always
// reflects the fields ("to" as the full addressee, "from" as the bare
// sender, "status", "show" and, from 0 on, "priority"), so it serialises to
// the same text however often it is written.
class TJabberPres : public TXMLTag
{
public:
    TJabberPres();
    // The user's own presence to send; priority -1 writes none.
    TJabberPres(const QString& show, const QString& status, int priority);

    // Reads a received "presence" element.
    void Parse(const TXMLTag& tag);
    std::unique_ptr<TJabberPres> Copy() const;

    const TJabberID& ToJID() const { return m_to; }
    void SetToJID(const TJabberID& jid);
    const TJabberID& FromJID() const { return m_from; }
    void SetFromJID(const TJabberID& jid);
    const QString& PresType() const { return m_type; }
    void SetPresType(const QString& type);
    const QString& Status() const { return m_status; }
    void SetStatus(const QString& status);
    const QString& Show() const { return m_show; }
    void SetShow(const QString& show);
    // -1 when the packet had no "priority".
    int Priority() const { return m_priority; }
    void SetPriority(int priority);
    // The legacy code of an error presence (mapped from the condition when
    // the server sends none), empty otherwise.
    const QString& ErrorCode() const { return m_errorCode; }
    void SetErrorCode(const QString& code) { m_errorCode = code; }

    bool IsSubscription() const;

private:
    void Sync();

    TJabberID m_to;
    TJabberID m_from;
    QString m_type;
    QString m_status;
    QString m_show;
    int m_priority = -1;
    QString m_errorCode;
    // The children the fields wrote; replaced when a field changes.
    std::vector<const TXMLNode*> m_written;
};
