#pragma once

#include "CoBrowseRequest.h"
#include "TMivoBaseForm.h"
#include "TMivoWebDraw.h"
#include "TfrmChat.h"

#include <QPointer>
#include <QUrl>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QAction;
class QComboBox;
class QScrollBar;
class QToolBar;
class QWebEnginePage;
class QWebEngineView;
class TCoBrowseHiddenPage;
class TCoBrowseOverlay;
class TCoBrowsePage;
class TFactoryResponder;
class TColorBox;
class TJabberIQ;
class TJabberSession;
class TXMLTag;

// "共同浏览": a web page shared with one contact. The initiator's window
// leads: its navigations, scroll positions and strokes go to the contact as
// "Mivo:iq:browseweb" requests; the viewer's window follows them, its tool
// bar and scroll bars disabled. Closing either window ends the session on
// both sides.
class TCoBrowseFrom : public TMivoBaseForm
{
    Q_OBJECT
public:
    TCoBrowseFrom(TJabberSession& session, bool initiator, QWidget* parent = nullptr);
    ~TCoBrowseFrom() override;

    // The initiator's window for the contact (a full JID), linked with the
    // chat window, under a new session id; sends `open` and shows it.
    static TCoBrowseFrom* OpenCoBrowse(TfrmChat* chat, const QString& jid);
    // The viewer's window of a session the contact opened.
    static TCoBrowseFrom* OpenCoBrowseViewer(const QString& guid, TfrmChat* chat, const QString& jid);
    // The open window of that session id on the messaging session, if any.
    static TCoBrowseFrom* Find(const QString& webid, const TJabberSession& session);

    // The handler of incoming requests (see TCoBrowseRequest) on a session.
    static void CoBrowseCallback(TJabberSession& session, TXMLTag& packet);
    static void SendCoBrowseAck(TJabberSession& session, const TCoBrowseRequest& request);

    // Sends a command to the contact: `close` at once without waiting,
    // any other as a request answered within 30 seconds.
    void SendCommand(const QString& command, const QString& value = QString());
    void CommandReply(const QString& event, TXMLTag* reply);
    // Goes to a received address as a navigation of the window's own; false
    // (nothing done) for an address that cannot be opened here.
    bool NavigateTo(const QString& address);
    // A received scroll position; text that does not parse changes nothing.
    void ScrollTo(const QString& text);
    void PaintStrokes();

    const QString& ContactJid() const { return m_jid; }
    const QString& WebId() const { return m_webid; }
    bool Initiator() const { return m_initiator; }
    const std::vector<TMivoWebDraw>& Strokes() const { return m_strokes; }
    const QString& CurrentUrl() const { return m_currentUrl; }
    TfrmChat* Chat() const { return m_chat; }
    TJabberSession& Session() const { return m_session; }
    int PendingCount() const { return int(m_pending.size()); }
    // True when a request from `from` is the contact's.
    bool IsFromContact(const QString& from) const;

    // Widgets, for the tool bar's commands and tests.
    QWebEngineView* Browser() const { return m_view; }
    TCoBrowsePage* Page() const { return m_page; }
    TCoBrowseOverlay* StrokeLayer() const { return m_overlay; }
    QScrollBar* HBar() const { return m_hbar; }
    QScrollBar* VBar() const { return m_vbar; }
    QComboBox* AddressBox() const { return m_address; }
    TColorBox* ColorBox() const { return m_color; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QAction* Command(const QString& name) const;
    // True between a load's start and its end.
    bool Loading() const { return m_loading; }

    // The tool bar's commands.
    void GoClick();
    void BackClick();
    void ForwardClick();
    void ClearClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWidgets();
    void BuildToolBar();
    void LoadTypedUrls();
    void SaveTypedUrls();
    void AddressActivated(int index);
    // True, after saying why, when the leader may not share the address.
    bool Refused(const QUrl& url);
    // Shared navigations (see the flags); false refuses the navigation.
    bool NavigationStarting(const QUrl& url);
    // A presence of the contact went away: the session ends here, with
    // nobody left to tell.
    void ContactLeft(const QString& from);
    void LoadFinished(bool ok);
    QWebEnginePage* NewWindow();
    void NewWindowAddress(const QUrl& url);
    // Scroll bars from the document's size, and the page from the bars.
    void MeasureDocument();
    void UpdateBars(int docWidth, int docHeight);
    void BarsChanged();
    QPoint PageOffset() const;
    void StrokeDrawn(TMivoWebDraw stroke);
    void SetBothFlags();
    void Arm();
    // The user's toasts (the co-browsing picture).
    static void Toast(const QString& text);
    void RemoveStrokes();

    TJabberSession& m_session;
    QString m_jid;
    QString m_webid;
    bool m_initiator;
    QPointer<TfrmChat> m_chat;
    std::vector<TMivoWebDraw> m_strokes;
    QString m_currentUrl;
    QUrl m_newWindowUrl;
    // A navigation that starts while both are set is shared.
    bool m_armed = false;
    bool m_pageDone = false;
    bool m_loading = false;
    bool m_closing = false;
    // A received position the page was not yet long enough for.
    std::optional<TScrollPos> m_wantedScroll;
    // Requests waiting for their answers, each with its own time-out.
    std::set<TJabberIQ*> m_pending;
    std::unique_ptr<TFactoryResponder> m_presenceWatch;
    // The session's clean disconnect: the contact is told before it goes.
    int m_disconnectListener = -1;

    QToolBar* m_toolBar = nullptr;
    QComboBox* m_address = nullptr;
    TColorBox* m_color = nullptr;
    QWebEngineView* m_view = nullptr;
    TCoBrowsePage* m_page = nullptr;
    QPointer<TCoBrowseHiddenPage> m_hidden;
    TCoBrowseOverlay* m_overlay = nullptr;
    QScrollBar* m_hbar = nullptr;
    QScrollBar* m_vbar = nullptr;
};

// Installs the co-browsing windows into the chat window's commands and the
// messaging core's request route (after the media part is installed).
void RegisterCoBrowseWindows();
