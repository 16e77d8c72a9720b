#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

// What running clients of the user say to each other on the session bus:
// the presence signal every client sends when the user's presence changes
// and hears from the others (sender, show and status as texts), and the
// start-file action "XMPPAction" other programs call with a macro whose
// first line is `open "<path>"`.
class TMivoBus : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zarn.Mivo.XMPPAction")
public:
    static inline const QString Interface = QStringLiteral("org.zarn.Mivo.Broadcast");
    static inline const QString PresencePath = QStringLiteral("/Presence");
    static inline const QString ActionPath = QStringLiteral("/XMPPAction");

    explicit TMivoBus(QObject* parent = nullptr);
    ~TMivoBus() override;

    // Listens and offers the action on the connection; false without a bus.
    bool Start(const QDBusConnection& connection);
    bool Started() const { return m_started; }
    // The connection's own name: signals carrying it are its own.
    QString SenderName() const;

    void BroadcastPresence(const QString& show, const QString& status);
    // A presence another client sent; the receiver decides what to adopt.
    std::function<void(const QString& show, const QString& status)> OnPresence;

    int SentCount() const { return m_sent; }
    int HeardCount() const { return m_heard; }

    // The path of a start file in a macro's first line, empty when the line
    // is "ignore" or does not begin with "open".
    static QString MacroPath(const QString& macro);

public slots:
    // Reads the start file the macro names and, while connected, runs its action.
    Q_SCRIPTABLE void Execute(const QString& macro);

private slots:
    void PresenceSignal(const QString& sender, const QString& show, const QString& status);

private:
    QDBusConnection m_connection{QString()};
    bool m_started = false;
    int m_sent = 0;
    int m_heard = 0;
};
