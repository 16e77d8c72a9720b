#include "TXMLVCard.h"

#include "IMConstants.h"
#include "TXMLTag.h"
#include "XMLUtils.h"

namespace {

// The trimmed first text of the child; nullopt-like flag when it is missing.
bool ReadChild(const TXMLTag& parent, const QString& name, QString& field)
{
    const TXMLTag* child = parent.GetFirstTag(name);
    if (!child)
        return false;
    field = child->Data().trimmed();
    return true;
}

QString FirstText(const TXMLTag& tag, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (const TXMLTag* child = tag.GetFirstTag(QLatin1String(name)))
            return child->Data().trimmed();
    return {};
}

// The address of an EMAIL element: its USERID child as vcard-temp has it,
// else the element's own text as cards written by earlier versions hold it.
QString ReadEmail(const TXMLTag& email)
{
    const TXMLTag* userId = email.GetFirstTag(QStringLiteral("USERID"));
    const QString address = userId ? userId->Data().trimmed() : QString();
    return address.isEmpty() ? email.Data().trimmed() : address;
}

void AddIfNotEmpty(TXMLTag& parent, const QString& name, const QString& text)
{
    if (!text.isEmpty())
        parent.AddBasicTag(name, text);
}

} // namespace

void TXMLVCardAddress::Parse(const TXMLTag& tag)
{
    *this = TXMLVCardAddress();
    Work = tag.TagExists(QStringLiteral("WORK"));
    Home = !Work;
    Street = FirstText(tag, {"STREET"});
    ExtAdr = FirstText(tag, {"EXTADR"});
    Locality = FirstText(tag, {"LOCALITY"});
    Region = FirstText(tag, {"REGION"});
    PCode = FirstText(tag, {"PCODE"});
    Country = FirstText(tag, {"COUNTRY", "CNTRY", "CTRY"});
}

void TXMLVCardAddress::FillTag(TXMLTag& adr) const
{
    AddIfNotEmpty(adr, QStringLiteral("STREET"), Street);
    AddIfNotEmpty(adr, QStringLiteral("EXTADR"), ExtAdr);
    AddIfNotEmpty(adr, QStringLiteral("LOCALITY"), Locality);
    AddIfNotEmpty(adr, QStringLiteral("REGION"), Region);
    AddIfNotEmpty(adr, QStringLiteral("PCODE"), PCode);
    AddIfNotEmpty(adr, QStringLiteral("COUNTRY"), Country);
    if (Work)
        adr.AddTag(QStringLiteral("WORK"));
    if (Home)
        adr.AddTag(QStringLiteral("HOME"));
}

void TXMLVCardTel::Parse(const TXMLTag& tag)
{
    *this = TXMLVCardTel();
    Work = tag.TagExists(QStringLiteral("WORK"));
    Home = !Work;
    Voice = tag.TagExists(QStringLiteral("VOICE"));
    Fax = tag.TagExists(QStringLiteral("FAX"));
    Cell = tag.TagExists(QStringLiteral("CELL"));
    if (tag.TagExists(QStringLiteral("NUMBER")) || tag.TagExists(QStringLiteral("NUM")))
        Number = FirstText(tag, {"NUMBER", "NUM"});
    else
        Number = tag.Data().trimmed();
}

void TXMLVCardTel::FillTag(TXMLTag& tel) const
{
    const std::pair<bool, const char*> flags[] = {{Work, "WORK"}, {Home, "HOME"}, {Voice, "VOICE"}, {Fax, "FAX"}, {Cell, "CELL"}};
    for (const auto& [set, name] : flags)
        if (set)
            tel.AddTag(QLatin1String(name));
    tel.AddBasicTag(QStringLiteral("NUMBER"), Number);
}

TXMLVCard::TXMLVCard()
{
    auto preset = [this](TelIndex index, bool work, bool voice, bool fax, bool cell) {
        TXMLVCardTel& tel = Tels[index];
        tel.Work = work;
        tel.Home = !work;
        tel.Voice = voice;
        tel.Fax = fax;
        tel.Cell = cell;
    };
    preset(HomeVoice, false, true, false, false);
    preset(HomeFax, false, false, true, false);
    preset(HomeCell, false, false, false, true);
    preset(WorkCell, true, false, false, true);
    preset(WorkVoice, true, true, false, false);
    preset(WorkFax, true, false, true, false);
}

void TXMLVCard::Parse(const TXMLTag& packet)
{
    const TXMLTag* card = nullptr;
    for (const char* name : {"vcard", "VCARD", "vCard"})
        if ((card = packet.GetFirstTag(QLatin1String(name))))
            break;
    if (!card)
        return;
    if (const TXMLTag* n = card->GetFirstTag(QStringLiteral("N"))) {
        ReadChild(*n, QStringLiteral("GIVEN"), Given);
        ReadChild(*n, QStringLiteral("FAMILY"), Family);
    }
    ReadChild(*card, QStringLiteral("GENDER"), Gender);
    ReadChild(*card, QStringLiteral("FN"), FN);
    ReadChild(*card, QStringLiteral("NICKNAME"), Nickname);
    if (const TXMLTag* email = card->GetFirstTag(QStringLiteral("EMAIL")))
        Email = ReadEmail(*email);
    ReadChild(*card, QStringLiteral("URL"), URL);
    ReadChild(*card, QStringLiteral("ROLE"), Role);
    ReadChild(*card, QStringLiteral("BDAY"), Birthday);
    ReadChild(*card, QStringLiteral("TITLE"), Title);
    ReadChild(*card, QStringLiteral("WORKURL"), WorkURL);
    if (const TXMLTag* org = card->GetFirstTag(QStringLiteral("ORG"))) {
        ReadChild(*org, QStringLiteral("ORGNAME"), OrgName);
        ReadChild(*org, QStringLiteral("ORGUNIT"), OrgUnit);
        ReadChild(*org, QStringLiteral("DESC"), Description);
    }
    for (const TXMLTag* adr : card->QueryTags(QStringLiteral("ADR"))) {
        TXMLVCardAddress address;
        address.Parse(*adr);
        (address.Work ? WorkAddress : HomeAddress) = address;
    }
    for (const TXMLTag* element : card->QueryTags(QStringLiteral("TEL"))) {
        TXMLVCardTel tel;
        tel.Parse(*element);
        const bool work = tel.Work;
        if (tel.Fax)
            Tels[work ? WorkFax : HomeFax] = tel;
        if (tel.Voice)
            Tels[work ? WorkVoice : HomeVoice] = tel;
        if (tel.Cell)
            Tels[work ? WorkCell : HomeCell] = tel;
    }
}

void TXMLVCard::FillTag(TXMLTag& parent) const
{
    TXMLTag* card = parent.AddTag(QStringLiteral("vCard"));
    card->SetAttribute(QStringLiteral("xmlns"), IMConst::VCardNS);
    TXMLTag* n = card->AddTag(QStringLiteral("N"));
    n->AddBasicTag(QStringLiteral("GIVEN"), Given);
    n->AddBasicTag(QStringLiteral("FAMILY"), Family);
    card->AddBasicTag(QStringLiteral("FN"), FN);
    card->AddBasicTag(QStringLiteral("NICKNAME"), Nickname);
    // The address goes in USERID, where vcard-temp readers (and directory
    // searches over stored cards) look for it, and stays the element's own
    // text as well, which is where earlier versions of this client read it.
    TXMLTag* email = card->AddBasicTag(QStringLiteral("EMAIL"), Email);
    email->AddTag(QStringLiteral("INTERNET"));
    email->AddTag(QStringLiteral("PREF"));
    email->AddBasicTag(QStringLiteral("USERID"), Email);
    card->AddBasicTag(QStringLiteral("URL"), URL);
    card->AddBasicTag(QStringLiteral("ROLE"), Role);
    card->AddBasicTag(QStringLiteral("BDAY"), Birthday);
    card->AddBasicTag(QStringLiteral("TITLE"), Title);
    card->AddBasicTag(QStringLiteral("GENDER"), Gender);
    card->AddBasicTag(QStringLiteral("WORKURL"), WorkURL);
    TXMLTag* org = card->AddTag(QStringLiteral("ORG"));
    org->AddBasicTag(QStringLiteral("ORGNAME"), OrgName);
    org->AddBasicTag(QStringLiteral("ORGUNIT"), OrgUnit);
    org->AddBasicTag(QStringLiteral("DESC"), Description);
    HomeAddress.FillTag(*card->AddTag(QStringLiteral("ADR")));
    WorkAddress.FillTag(*card->AddTag(QStringLiteral("ADR")));
    for (const TXMLVCardTel& tel : Tels)
        tel.FillTag(*card->AddTag(QStringLiteral("TEL")));
}
