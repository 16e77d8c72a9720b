#pragma once

#include "TZarnMainForm.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;
class UlmWebPane;

// The main window of the online-service edition: the user's messaging
// presence on the nick-name button with a presence menu, two web panes at
// the bottom of the left side opened logged in, and the bridge that turns a
// text from another process into a chat with the contact list.
class TUlmMainForm : public TZarnMainForm {
    Q_OBJECT
public:
    explicit TUlmMainForm(QWidget* parent = nullptr);
    ~TUlmMainForm() override;

    bool Online = false;
    // Set by the messaging host frame; each is called only when set.
    std::function<void(const QString& show, const QString& status, int priority)> OnSetPresence;
    std::function<void(QString& text)> OnGetStatusText;
    std::function<void()> OnSetInvisible;

    void RefreshAfterLogin(const std::vector<int>& changedPositions = {}) override;
    void ShowMainWindow() override;
    void SetCompactLayout(bool compact) override;
    void Logout() override;
    void WMCOPYDATA(const QString& text) override;

    // The caption suffix for a messaging status text (" [联机]", ...).
    static QString StatusSuffix(const QString& statusText);
    // The login POST body for the current user.
    static QByteArray LoginPostBody(const QString& userName, const QString& password, const QString& regionId);

    // One run of the presence display (the timer's tick).
    void StsTimerTimer();
    void PresenceItemClick(int tag);
    void InvisibleItemClick();
    void btnNickNameClick();

    QToolButton* btnNickName() const { return btnNickName_; }
    QMenu* popState() const { return popState_; }
    QTimer* StsTimer() const { return stsTimer_; }
    UlmWebPane* pnlSearch() const { return pnlSearch_; }
    UlmWebPane* pnlAdcolumn() const { return pnlAdcolumn_; }
    QLabel* StatusPanel0() const { return statusPanel0_; }

private:
    QString userName() const;
    QString userDisplayName() const;
    void setNickCaption(const QString& caption);
    void navigatePane(UlmWebPane* pane, const QString& moduleCode, const QByteArray& body, bool show);
    void paneLoaded(UlmWebPane* pane, int scrollHeight);
    void paneTitleChanged(UlmWebPane* pane, const QString& moduleCode, const QString& title);
    void keepSearchLowest();

    QToolButton* btnNickName_;
    QMenu* popState_;
    QTimer* stsTimer_;
    UlmWebPane* pnlSearch_;
    UlmWebPane* pnlAdcolumn_;
    QLabel* statusPanel0_;
    int searchRemembered_ = 0;
    int adcolumnRemembered_ = 0;
};
