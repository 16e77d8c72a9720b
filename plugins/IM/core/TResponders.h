#pragma once

// The automatic answers to other clients' queries (software version, local
// time, idle time, browse, service discovery), the "not implemented" answer
// to every other request, and the routes of the media, form and invitation
// packets to the windows and the media part.

#include "TJabberResponder.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TJabberSession;
class TXMLTag;

// Entries that plug-ins add: each gets an id of its own, never given again
// during the run, so removing one can never hit another plug-in's entry.
template <typename T>
class TResponderEntries
{
public:
    QString Add(T value)
    {
        const QString id = QString::number(m_next++);
        m_entries.emplace_back(id, std::move(value));
        return id;
    }
    // Unknown ids do nothing.
    void Remove(const QString& id)
    {
        std::erase_if(m_entries, [&](const auto& entry) { return entry.first == id; });
    }
    const std::vector<std::pair<QString, T>>& Entries() const { return m_entries; }

private:
    std::vector<std::pair<QString, T>> m_entries;
    int m_next = 0;
};

// The common steps of the six query answers: no answer and no notice to a
// blocked sender, the notice "%s 查询来自: %s", then the result built by
// FillAnswer sent back to the sender.
class TQueryResponder : public TJabberResponder
{
public:
    TQueryResponder(TJabberSession& session, const QString& ns, const QString& word);
    void iqCallback(const QString& event, TXMLTag* tag) override;

protected:
    virtual void FillAnswer(TXMLTag& iq) = 0;
    const QString& Ns() const { return m_ns; }

private:
    QString m_ns;
    QString m_word;
};

class TVersionResponder : public TQueryResponder
{
public:
    explicit TVersionResponder(TJabberSession& session);

protected:
    void FillAnswer(TXMLTag& iq) override;
};

class TTimeResponder : public TQueryResponder
{
public:
    explicit TTimeResponder(TJabberSession& session);

protected:
    void FillAnswer(TXMLTag& iq) override;
};

class TLastResponder : public TQueryResponder
{
public:
    explicit TLastResponder(TJabberSession& session);

protected:
    void FillAnswer(TXMLTag& iq) override;
};

class TBrowseResponder : public TQueryResponder
{
public:
    explicit TBrowseResponder(TJabberSession& session);
    TResponderEntries<QString> Namespaces;

protected:
    void FillAnswer(TXMLTag& iq) override;
};

struct TDiscoItem
{
    QString Name;
    QString JID;
};

class TDiscoItemsResponder : public TQueryResponder
{
public:
    explicit TDiscoItemsResponder(TJabberSession& session);
    QString AddItem(const QString& name, const QString& jid) { return Items.Add({name, jid}); }
    void RemoveItem(const QString& id) { Items.Remove(id); }
    TResponderEntries<TDiscoItem> Items;

protected:
    void FillAnswer(TXMLTag& iq) override;
};

class TDiscoInfoResponder : public TQueryResponder
{
public:
    explicit TDiscoInfoResponder(TJabberSession& session);
    TResponderEntries<QString> Features;

protected:
    void FillAnswer(TXMLTag& iq) override;
};

// Hands every packet of its path, unchanged, to its handler.
class TFactoryResponder
{
public:
    TFactoryResponder(TJabberSession& session, const QString& path, std::function<void(TXMLTag&)> handler);
    ~TFactoryResponder();
    TFactoryResponder(const TFactoryResponder&) = delete;
    TFactoryResponder& operator=(const TFactoryResponder&) = delete;

private:
    TJabberSession& m_session;
    int m_listenerId = -1;
};

// Answers an iq "get" or "set" that no listener took with a copy of it,
// addresses exchanged, type "error" and the 501 "Not Implemented" error.
class TUnhandledResponder
{
public:
    explicit TUnhandledResponder(TJabberSession& session);
    ~TUnhandledResponder();
    TUnhandledResponder(const TUnhandledResponder&) = delete;
    TUnhandledResponder& operator=(const TUnhandledResponder&) = delete;

private:
    void Callback(TXMLTag* tag);

    TJabberSession& m_session;
    int m_listenerId = -1;
};

// All responders of one session.
struct TResponders
{
    explicit TResponders(TJabberSession& session);

    std::unique_ptr<TVersionResponder> Version;
    std::unique_ptr<TTimeResponder> Time;
    std::unique_ptr<TLastResponder> Last;
    std::vector<std::unique_ptr<TFactoryResponder>> Factories;
    std::unique_ptr<TUnhandledResponder> Unhandled;
    std::unique_ptr<TBrowseResponder> Browse;
    std::unique_ptr<TDiscoItemsResponder> DiscoItems;
    std::unique_ptr<TDiscoInfoResponder> DiscoInfo;
};

// Creates every responder on the process-wide session; FreeResponders frees them.
void InitResponders();
void FreeResponders();
TResponders* Responders();

// The contact's nickname when the bare JID is a contact, else the bare JID.
QString GetContactDisplayName(const TJabberSession& session, const QString& jid);
// The browse namespaces and discovery features every answer starts with.
const QStringList& FixedBrowseNamespaces();
const QStringList& FixedDiscoFeatures();
