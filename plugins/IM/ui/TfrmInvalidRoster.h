#pragma once

#include "TfrmDockable.h"

#include <QStringList>

class QTreeWidget;
class TJabberSession;
class TXMLTag;

// "Invalid Roster Items": contacts whose presence the server refused, each
// checked, so that the user can remove them. One at a time; closing frees
// it and the next error opens a fresh, empty one.
class TfrmInvalidRoster : public TfrmDockable
{
    Q_OBJECT
public:
    explicit TfrmInvalidRoster(TJabberSession& session, QWidget* parent = nullptr);
    ~TfrmInvalidRoster() override;

    // The open window, nullptr when none.
    static TfrmInvalidRoster* Instance();
    // Adds the sender of an error presence once, when it is a contact.
    void AddPacket(const TXMLTag& tag);
    // "Remove": every checked row's contact is removed from the server's roster.
    void btnRemoveClick();
    void ToggleCheckboxes();

    QTreeWidget* ListView1() const { return m_list; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TJabberSession& m_session;
    QTreeWidget* m_list = nullptr;
    QStringList m_jids;
};

// Makes the window on first use and shows it docked or floating.
TfrmInvalidRoster* ShowInvalidRoster(TJabberSession& session);
