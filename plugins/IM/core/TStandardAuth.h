#pragma once

#include "TJabberAuth.h"

#include <QString>
#include <memory>

class TJabberIQ;
class TJabberSession;
class TXMLTag;

// The built-in agent: the non-SASL login of XEP-0078 (zero-knowledge,
// digest or plain password, or a token element given at start-up) and
// in-band registration (XEP-0077). At most one request is in flight.
class TStandardAuth : public TJabberAuth
{
public:
    explicit TStandardAuth(TJabberSession& session);
    ~TStandardAuth() override;

    void StartAuthentication() override { AuthGet(); }
    void CancelAuthentication() override { DropPending(); }
    bool StartRegistration() override
    {
        Register();
        return true;
    }
    void CancelRegistration() override { DropPending(); }

    // Presented instead of a password at every login.
    void SetTokenAuth(std::unique_ptr<TXMLTag> element);

    void AuthGet();
    void Register();

    // The longest zero-knowledge sequence the client hashes; a longer offer
    // ends the login with the authentication error.
    static constexpr int MaxZeroKnowledgeSequence = 1000;

    // The credential hashes of XEP-0078.
    static QString DigestHash(const QString& streamId, const QString& password);
    static QString ZeroKnowledgeHash(const QString& password, const QString& token, int sequence);

private:
    void AuthGetCallback(const QString& event, TXMLTag* reply);
    void AuthCallback(const QString& event, TXMLTag* reply);
    void RegistrationCallback(const QString& event, TXMLTag* reply);
    TJabberIQ* NewRequest(const QString& type, const QString& ns, void (TStandardAuth::*handler)(const QString&, TXMLTag*));
    void DropPending();

    TJabberSession& m_session;
    TJabberIQ* m_pending = nullptr;  // frees itself once it has reported
    std::unique_ptr<TXMLTag> m_token;
};
