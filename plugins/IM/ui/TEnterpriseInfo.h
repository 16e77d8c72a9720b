#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class TXMLTag;

// One entry of the enterprise directory. The wire names of the fields are
// the member names; the entry is asked for by its "cid".
struct TEnterpriseInfo
{
    QString jid;
    QString company;
    QString service;
    QString mode;
    QString trade;
    QString subtrade;
    QString person;
    QString tel;
    QString fax;
    QString province;
    QString city;
    QString street;
    QString postcode;
    QString url;
    QString content;
    QString domain;

    // The member of that wire name ("jid-single" is the jid), nullptr for
    // any other name.
    QString* Field(const QString& name);
};

// The entries of a directory reply, in order: legacy items under
// "/iq/query", else the items of its data form.
std::vector<TEnterpriseInfo> ReadEnterprises(const TXMLTag& reply);

// The enterprise directory of a deployment: "ent." followed by the server.
QString EnterpriseDirectoryJid(const QString& server);

// The choice lists; the first line of each is the prompt for "nothing chosen".
const QStringList& ProvinceChoices();
const QStringList& ModeChoices();
extern const QString kTradePrompt;
extern const QString kSubtradePrompt;
