#pragma once

#include "TMivoBaseForm.h"

#include <QStringList>

class QCheckBox;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TJabberSession;

// The messaging preferences ("选项"): notifications and who may see the
// user's shared files. Made per opening by ShowPrefs.
class TfmOptions : public TMivoDialog
{
    Q_OBJECT
public:
    static const QString EveryoneElse;  // "所有其他用户"

    explicit TfmOptions(TJabberSession& session, QWidget* parent = nullptr);

    // Reads the preferences into the controls.
    void Load();
    // Writes them back and tells the session ("/session/prefs").
    void Apply();
    // "取消": the stored skin choice back on the main window.
    void RestoreSkin();
    // Moves the selected share entry to the other list.
    void MoveShare(bool toAllowed);
    // The program "设置声音" starts and its arguments; empty when none is installed.
    static QStringList SoundSettingsCommand();
    void OpenSoundSettings();

    QTabWidget* Pages() const { return m_pages; }
    QCheckBox* chkNoticeSound() const { return m_chkNoticeSound; }
    QCheckBox* chkOnlineNotice() const { return m_chkOnlineNotice; }
    QCheckBox* chkMessageNotice() const { return m_chkMessageNotice; }
    QCheckBox* chkNoticeTaskbar() const { return m_chkNoticeTaskbar; }
    QPushButton* btnNoticeSound() const { return m_btnNoticeSound; }
    QTreeWidget* TntLVShare() const { return m_share; }
    QTreeWidget* TntLVUnShare() const { return m_unShare; }
    QPushButton* Button1() const { return m_allow; }
    QPushButton* Button2() const { return m_block; }
    QPushButton* btnOK() const { return m_ok; }
    QPushButton* Button6() const { return m_apply; }
    QPushButton* btnCancel() const { return m_cancel; }
    // The bare JIDs of a share list in order; the special entry as "".
    static QStringList Entries(const QTreeWidget& list);

private:
    void AddEntry(QTreeWidget* list, const QString& caption, const QString& jid, bool first);

    TJabberSession& m_session;
    QTabWidget* m_pages = nullptr;
    QWidget* m_sharePage = nullptr;
    QCheckBox* m_chkNoticeSound = nullptr;
    QCheckBox* m_chkOnlineNotice = nullptr;
    QCheckBox* m_chkMessageNotice = nullptr;
    QCheckBox* m_chkNoticeTaskbar = nullptr;
    QPushButton* m_btnNoticeSound = nullptr;
    QTreeWidget* m_share = nullptr;
    QTreeWidget* m_unShare = nullptr;
    QPushButton* m_allow = nullptr;
    QPushButton* m_block = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Opens the preferences modally on page 0 (notifications) or 1 (share rights).
void ShowPrefs(int page);
void ShowPrefs(TJabberSession& session, int page);
