/*
 * Carries presence texts and start-file requests over one D-Bus connection. Start must succeed
 * before BroadcastPresence sends or SenderName returns a name. Incoming signals arrive in
 * PresenceSignal, which passes other clients' presence to OnPresence. Execute takes a macro, lets
 * MacroPath cut out the file path and has the file parsed before an action runs.
 */
#include "TMivoBus.h"

#include "IMStartup.h"
#include "TJabberSession.h"
#include "TXMLTag.h"

#include <QDBusMessage>

TMivoBus::TMivoBus(QObject* parent) : QObject(parent) {}

TMivoBus::~TMivoBus()
{
    if (m_started)
        m_connection.unregisterObject(ActionPath);
}

bool TMivoBus::Start(const QDBusConnection& connection)
{
    // A second call while started keeps the first connection and returns true.
    if (m_started || !connection.isConnected())
        return m_started;
    m_connection = connection;
    const bool listening = m_connection.connect(QString(), QString(), Interface, QStringLiteral("Presence"), this,
                                                SLOT(PresenceSignal(QString, QString, QString)));
    const bool offered = m_connection.registerObject(ActionPath, this, QDBusConnection::ExportScriptableSlots);
    m_started = listening && offered;
    return m_started;
}

QString TMivoBus::SenderName() const
{
    return m_started ? m_connection.baseService() : QString();
}

void TMivoBus::BroadcastPresence(const QString& show, const QString& status)
{
    if (!m_started)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(PresencePath, Interface, QStringLiteral("Presence"));
    signal << SenderName() << show << status;
    if (m_connection.send(signal))
        ++m_sent;
}

void TMivoBus::PresenceSignal(const QString& sender, const QString& show, const QString& status)
{
    ++m_heard;
    // Every client hears its own signal too: that one is no news.
    if (sender == SenderName())
        return;
    if (OnPresence)
        OnPresence(show, status);
}

QString TMivoBus::MacroPath(const QString& macro)
{
    // Cutting at the line feed and then at the carriage return copes with LF, CRLF and CR endings.
    const QString line = macro.section(u'\n', 0, 0).section(u'\r', 0, 0);
    // Seven characters are the least that mid(6) and chopped(1) need; exactly seven leave an empty
    // path, which Execute drops.
    if (line == u"ignore" || !line.startsWith(QStringLiteral("open")) || line.size() < 7)
        return {};
    // `open "C:\a.xmpp"`: the first six characters and the last go.
    return line.mid(6).chopped(1);
}

void TMivoBus::Execute(const QString& macro)
{
    const QString path = MacroPath(macro);
    if (path.isEmpty())
        return;
    std::unique_ptr<TXMLTag> connect;
    QString jid;
    ParseXMPPFile(path, connect, jid);
    if (MainSession && MainSession->Active())
        ExecuteXMPPAction();
}
