#pragma once

#include "ZODIZID.h"

class TJabberPres;

// One presence for plug-ins. The presence database keeps owning the
// presence; this object holds it weakly and fails every member with a
// clear error once the database has freed it (a newer presence replaced
// it, or the contact left).
class TMivoPresence : public IMIVOPresence
{
public:
    // A presence stored in the database under that bare JID.
    TMivoPresence(const QString& bareJid, const TJabberPres* presence);
    // The database's copy of the last presence packet.
    static std::shared_ptr<TMivoPresence> ForLastPresence(const TJabberPres* presence);

    // The presence, or nullptr when it is gone.
    TJabberPres* Target() const;

    TAutoResult Get_PresType(QString& Value) override;
    TAutoResult Set_PresType(const QString& value) override;
    TAutoResult Get_Status(QString& Value) override;
    TAutoResult Set_Status(const QString& value) override;
    TAutoResult Get_Show(QString& Value) override;
    TAutoResult Set_Show(const QString& value) override;
    TAutoResult Get_Priority(int& Value) override;
    TAutoResult Set_Priority(int value) override;
    TAutoResult Get_ErrorString(QString& Value) override;
    TAutoResult Set_ErrorString(const QString& value) override;
    TAutoResult xml(QString& Value) override;
    TAutoResult isSubscription(bool& Subscription) override;
    TAutoResult Get_toJid(QString& Value) override;
    TAutoResult Set_toJid(const QString& value) override;
    TAutoResult Get_fromJid(QString& Value) override;
    TAutoResult Set_fromJid(const QString& value) override;

private:
    TJabberPres& Pres() const;

    QString m_key;
    const TJabberPres* m_pres;
    bool m_last = false;
};
