#pragma once

#include "TMivoBaseForm.h"

class QCheckBox;
class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;
class TJabberRosterItem;
class TJabberSession;

// "请求同意": the users who asked to see this user's presence, one checked
// row each; "接受" allows the checked and refuses the others (adding the
// allowed ones to the contact list when asked), "拒绝" refuses them all.
// One at a time; closing frees it.
class TfrmSubscribe : public TMivoDialog
{
    Q_OBJECT
public:
    explicit TfrmSubscribe(QWidget* parent = nullptr);
    ~TfrmSubscribe() override;

    // The open one, or nullptr; Instance(true) makes one when none is open.
    static TfrmSubscribe* Instance(bool create = false);

    QStringList Groups() const;
    void SetGroups(const QStringList& groups);
    bool HasRow(const QString& bareJid) const;
    void AddRow(const QString& caption, const QString& bareJid, const TJabberRosterItem* item);

    QTreeWidget* lstUsers() const { return m_users; }
    QComboBox* cboGroup() const { return m_group; }
    QCheckBox* chkAdd() const { return m_add; }
    void Accept();
    void Refuse();

private:
    void AddContact(const QTreeWidgetItem& row, TJabberSession& session);

    QTreeWidget* m_users;
    QComboBox* m_group;
    QCheckBox* m_add;
};
