/*
 * Ties one session to its UDP controller and file server, and writes the outgoing half of the task
 * negotiation. Offers, candidate lists and closes go through SendQuery, which puts the task's GUID
 * in the iq so that the peer can match it to a task; refusals go through SendError under the
 * request's own id. Incoming requests reach UDPRequestCallback once ListenForRequests has been
 * called, while the presence watch runs from construction.
 */
#include "TMediaContext.h"

#include "IMConstants.h"
#include "MediaConstants.h"
#include "TJabberSession.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoFileServer.h"
#include "PrefDefaults.h"
#include "TShareFolders.h"
#include "TShareListState.h"
#include "TMivoUDPController.h"
#include "TMivoUDPHeader.h"
#include "TResponders.h"
#include "TXMLTag.h"

TMediaContext::TMediaContext(TJabberSession& session, Options options, QObject* parent) : QObject(parent), m_session(session)
{
    TMediaLink link = TMediaLink::FromSession(session);
    if (options.Tickers)
        link.Tickers = options.Tickers;
    if (options.Clock)
        link.Clock = std::move(options.Clock);
    if (options.ProbePort)
        link.ProbePort = options.ProbePort;
    m_controller = std::make_unique<TMivoUDPController>(std::move(link), options.Port);
    // Moved only here: the link above has already taken its copy of the factory.
    m_fileServer = std::make_unique<TMivoFileServer>(session, std::move(options.Tickers));
    m_configFolder = options.ConfigFolder.isEmpty() ? GetUserConfigPath() : options.ConfigFolder;
    m_presenceWatch = std::make_unique<TFactoryResponder>(
        session, QStringLiteral("/packet/presence[@type=\"unavailable\"]"), [this](TXMLTag& packet) {
            const QString from = packet.GetAttribute(QStringLiteral("from"));
            if (from.isEmpty())
                return;
            m_controller->PeerGone(from);
            emit PeerWentOffline(from);
        });
}

// The reference holds only until a call made under another username, which frees the old state.
TShareListState& TMediaContext::Shares()
{
    // Another login may bring another user, whose list is a different file.
    if (!m_shares || m_shares->User() != m_session.Username())
        m_shares = std::make_unique<TShareListState>(m_configFolder, m_session.Username());
    return *m_shares;
}

bool TMediaContext::IsSharedPath(const QString& path)
{
    return ShareFolders::IsSharedPath(ShareFolders::LoadSharedFolders(m_configFolder, m_session.Username()), path);
}

TMediaContext::~TMediaContext()
{
    // The presence callback uses the controller, so the watch has to go before the controller
    // does.
    m_presenceWatch.reset();
    m_responder.reset();
    m_shares.reset();
    m_fileServer.reset();
    m_controller.reset();
}

void TMediaContext::ListenForRequests()
{
    const QString path = QStringLiteral("/packet/iq[@type=\"set\"]/query[@xmlns=\"%1\"]").arg(IMConst::IqUdpNS);
    m_responder = std::make_unique<TFactoryResponder>(m_session, path, [this](TXMLTag& packet) { UDPRequestCallback(packet); });
}

void TMediaContext::SetOfferHandler(const QString& type, TOfferHandler handler)
{
    // Replaces an earlier handler for the type; an empty function counts as none, so Dispatch
    // refuses with 406.
    m_handlers.insert(type, std::move(handler));
}

QString TMediaContext::SendQuery(TMivoBaseUDPTask& task, const std::function<void(TXMLTag&)>& fill)
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    const QString id = m_session.GenerateID();
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
    iq->SetAttribute(QStringLiteral("to"), task.PeerJID());
    iq->SetAttribute(QStringLiteral("id"), id);
    TXMLTag* query = iq->AddTag(QStringLiteral("query"));
    query->SetAttribute(QStringLiteral("xmlns"), IMConst::IqUdpNS);
    query->AddBasicTag(QStringLiteral("taskid"), GuidText(task.Guid()));
    // Runs before the tag is handed over, so `fill` may capture its caller's locals by reference.
    fill(*query);
    m_session.SendTag(std::move(iq));
    return id;
}

QString TMediaContext::SendOffer(TMivoBaseUDPTask& task, const TUDPOfferBody& body)
{
    QStringList hosts;
    m_controller->GetHostList(&hosts);
    // Drops the candidates of an earlier attempt and resets the index; the peer's own come in
    // through ConnectTo.
    task.SetCandidates({});
    return SendQuery(task, [&](TXMLTag& query) {
        query.AddBasicTag(QStringLiteral("type"), body.Type);
        if (!body.Sync.isEmpty())
            query.AddBasicTag(QStringLiteral("sync"), body.Sync);
        if (body.HasDesc) {
            TXMLTag* desc = query.AddBasicTag(QStringLiteral("desc"), body.Desc);
            if (!body.FileName.isEmpty())
                desc->SetAttribute(QStringLiteral("filename"), body.FileName);
            // Zero is a real size and is written; the default -1 leaves the attribute out.
            if (body.FileSize >= 0)
                desc->SetAttribute(QStringLiteral("filesize"), QString::number(body.FileSize));
        }
        for (qsizetype i = 0; i < body.FileNames.size(); ++i) {
            query.AddBasicTag(QStringLiteral("filenames"), body.FileNames.at(i));
            // value() gives an empty string past the end: with three names and two sizes the third
            // name still gets a filesizes element, which keeps both lists aligned for the reader.
            query.AddBasicTag(QStringLiteral("filesizes"), body.FileSizes.value(i));
        }
        for (const QString& host : hosts)
            query.AddBasicTag(QStringLiteral("host"), host);
    });
}

// Carries no type: a peer that has the task connects to these hosts, one that no longer has it
// answers 404.
QString TMediaContext::SendCandidates(TMivoBaseUDPTask& task)
{
    QStringList hosts;
    m_controller->GetHostList(&hosts);
    return SendQuery(task, [&](TXMLTag& query) {
        for (const QString& host : hosts)
            query.AddBasicTag(QStringLiteral("host"), host);
    });
}

QString TMediaContext::SendClose(TMivoBaseUDPTask& task)
{
    // Only tells the peer; the local task is left as it is.
    return SendQuery(task, [](TXMLTag& query) { query.AddTag(QStringLiteral("close")); });
}

void TMediaContext::SendError(const QString& to, const QString& id, const QString& code, const QString& text)
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("error"));
    iq->SetAttribute(QStringLiteral("to"), to);
    iq->SetAttribute(QStringLiteral("id"), id);
    TXMLTag* error = iq->AddBasicTag(QStringLiteral("error"), text);
    // A share denial passes no code, and the attribute is then left out.
    if (!code.isEmpty())
        error->SetAttribute(QStringLiteral("code"), code);
    m_session.SendTag(std::move(iq));
}

void TMediaContext::RefuseUDPRequest(const QString& to, const QString& id)
{
    SendError(to, id, QStringLiteral("406"), MediaConst::RefusedText);
}

void TMediaContext::DenyUDPShareRequest(const QString& to, const QString& id)
{
    SendError(to, id, QString(), MediaConst::DeniedShareText);
}

void TMediaContext::AddWindow(QWidget* window)
{
    // Windows already destroyed are dropped here; one added again keeps its place, so the order
    // stays oldest first.
    m_windows.removeIf([](const QPointer<QWidget>& w) { return w.isNull(); });
    if (window && !m_windows.contains(window))
        m_windows << window;
}

QList<QWidget*> TMediaContext::Windows() const
{
    QList<QWidget*> alive;
    for (const QPointer<QWidget>& window : m_windows)
        if (window)
            alive << window.data();
    return alive;
}
