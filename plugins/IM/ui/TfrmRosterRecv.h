#pragma once

#include "TfrmDockable.h"

#include <memory>

class QComboBox;
class QLineEdit;
class QTreeWidget;
class TExRichEdit;
class TJabberEvent;
class TJabberSession;

// "接收联系人名单": the contacts another user sent; the checked ones are
// added to the chosen group.
class TfrmRosterRecv : public TfrmDockable
{
    Q_OBJECT
public:
    explicit TfrmRosterRecv(TJabberSession& session, QWidget* parent = nullptr);
    ~TfrmRosterRecv() override;

    // Fills the dialog from the event and shows it.
    void ShowEvent(std::unique_ptr<TJabberEvent> event);
    void Fill(const TJabberEvent& event);
    // "添加": adds the checked contacts, then closes.
    void AddClick();

    QLineEdit* txtFrom() const { return m_from; }
    TExRichEdit* txtMsg() const { return m_msg; }
    QTreeWidget* lvContacts() const { return m_contacts; }
    QComboBox* cboGroup() const { return m_group; }

private:
    TJabberSession& m_session;
    std::unique_ptr<TJabberEvent> m_event;
    QLineEdit* m_from;
    TExRichEdit* m_msg;
    QTreeWidget* m_contacts;
    QComboBox* m_group;
};
