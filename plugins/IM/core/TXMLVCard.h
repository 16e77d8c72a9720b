#pragma once

#include <QString>
#include <array>

class TXMLTag;

struct TXMLVCardAddress
{
    bool Work = false;
    bool Home = false;
    QString Street;
    QString ExtAdr;
    QString Locality;
    QString Region;
    QString PCode;
    QString Country;

    // Clears the record, then reads an "ADR" element.
    void Parse(const TXMLTag& tag);
    void FillTag(TXMLTag& adr) const;
};

struct TXMLVCardTel
{
    bool Work = false;
    bool Home = false;
    bool Voice = false;
    bool Fax = false;
    bool Cell = false;
    QString Number;

    // Clears the record, then reads a "TEL" element.
    void Parse(const TXMLTag& tag);
    void FillTag(TXMLTag& tel) const;
};

// The user card of the vcard-temp namespace: names, e-mail, organisation,
// a home and a work address and six telephone numbers.
class TXMLVCard
{
public:
    TXMLVCard();

    // Reads the packet's "vcard", "VCARD" or "vCard" child; fields whose
    // element is missing keep their values. Nothing without a card.
    void Parse(const TXMLTag& packet);
    // Appends a "vCard" in vcard-temp to the parent.
    void FillTag(TXMLTag& parent) const;

    QString FN, Given, Family, Nickname, Email, Birthday, URL, Role, Description, Gender, WorkURL, OrgName, OrgUnit, Title;
    TXMLVCardAddress HomeAddress;
    TXMLVCardAddress WorkAddress;

    enum TelIndex { HomeVoice, HomeFax, HomeCell, WorkCell, WorkVoice, WorkFax, TelCount };
    std::array<TXMLVCardTel, TelCount> Tels;
};
