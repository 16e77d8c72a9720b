#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class TJabberSession;

// Picks a contact or a room whose XML message log exists
// ("打开历史消息记录"). Made and freed by ShowHistoryPicker.
class TfrmGetHistory : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGetHistory(TJabberSession& session, QWidget* parent = nullptr);

    // Reads the log names and fills both pages; the room page becomes active.
    void Fill();
    const QString& Jid() const { return m_jid; }
    const QStringList& LogNames() const { return m_logNames; }
    const QStringList& RoomNames() const { return m_roomNames; }

    QTabWidget* Pages() const { return m_pages; }
    QListWidget* lvRoster() const { return m_lvRoster; }
    QListWidget* lvRoom() const { return m_lvRoom; }
    QLabel* lbContact() const { return m_lbContact; }
    QLabel* lbOther() const { return m_lbOther; }
    QPushButton* btnOk() const { return m_ok; }

private:
    void PageShown();

    TJabberSession& m_session;
    QTabWidget* m_pages = nullptr;
    QListWidget* m_lvRoster = nullptr;
    QListWidget* m_lvRoom = nullptr;
    QLabel* m_lbContact = nullptr;
    QLabel* m_lbOther = nullptr;
    QPushButton* m_ok = nullptr;
    QStringList m_logNames;
    QStringList m_roomNames;
    QString m_jid;
};

// Modal; true with the chosen JID when it ended with OK, false with the
// last chosen JID otherwise.
bool ShowHistoryPicker(TJabberSession& session, const QString& caption, const QString& contactLabel,
                       const QString& roomLabel, QString& jid, QWidget* parent = nullptr);

// The contact list's "历史记录": the history window of the JID, or, without
// one, of the contact or room the picker gives.
void ShowHistoryOf(TJabberSession& session, const QString& jid, QWidget* parent = nullptr);
