#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QRadioButton;
class TJabberRosterItem;
class TJabberSession;

// "删除组": removes a group, or several contacts, moving the contacts to
// another group or deleting them with a choice of subscriptions to end.
class TfrmGrpRemove : public QDialog
{
    Q_OBJECT
public:
    TfrmGrpRemove(TJabberSession& session, const QString& group, const QList<TJabberRosterItem*>& items,
                  QWidget* parent = nullptr);

    QRadioButton* optMove() const { return m_optMove; }
    QRadioButton* optNuke() const { return m_optNuke; }
    QComboBox* cboNewGroup() const { return m_cboNewGroup; }
    QCheckBox* chkUnsub() const { return m_chkUnsub; }
    QCheckBox* chkUnsubed() const { return m_chkUnsubed; }

    // OK: carries out the choice and ends the dialog with OK.
    void frameButtons1btnOKClick();

private:
    TJabberSession& m_session;
    QString m_group;
    QStringList m_jids;
    QRadioButton* m_optMove = nullptr;
    QRadioButton* m_optNuke = nullptr;
    QComboBox* m_cboNewGroup = nullptr;
    QCheckBox* m_chkUnsub = nullptr;
    QCheckBox* m_chkUnsubed = nullptr;
};

// Modal; true when the dialog ended with OK.
bool ShowGrpRemove(TJabberSession& session, const QString& group, const QList<TJabberRosterItem*>& items,
                   QWidget* parent = nullptr);
