#pragma once

#include "ZODIZID.h"

class TJabberRosterItem;

// One contact for plug-ins. It does not own the contact and keeps only a
// weak hold on it: once the roster has dropped the contact, every member
// fails with a clear error instead of touching freed memory.
class TMivoRosterItem : public IMIVORosterItem
{
public:
    // The contact as the roster stores it under that JID.
    TMivoRosterItem(const QString& jid, const TJabberRosterItem* item);

    // The contact, or nullptr when it is gone.
    TJabberRosterItem* Target() const;
    const QString& Key() const { return m_key; }

    TAutoResult Get_JabberID(QString& Value) override;
    TAutoResult Set_JabberID(const QString& value) override;
    TAutoResult Get_Subscription(QString& Value) override;
    TAutoResult Set_Subscription(const QString& value) override;
    TAutoResult Get_Ask(QString& Value) override;
    TAutoResult Get_GroupCount(int& Value) override;
    TAutoResult Group(int Index, QString& Value) override;
    TAutoResult xml(QString& Value) override;
    TAutoResult Remove() override;
    TAutoResult Update() override;
    TAutoResult Get_nickname(QString& Value) override;
    TAutoResult Set_nickname(const QString& value) override;
    TAutoResult Get_RawNickname(QString& Value) override;

private:
    TJabberRosterItem& Item() const;

    QString m_key;
    const TJabberRosterItem* m_item;
};
