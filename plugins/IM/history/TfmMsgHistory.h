#pragma once

#include "TMivoBaseForm.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QUrl>

class QLineEdit;
class QMenuBar;
class QToolBar;
class QWebEngineProfile;
class QWebEngineView;
class TJabberSession;

// The stored conversation with one contact or room as a page ("消息管理"):
// the XML log through its style sheet, shown without scripts and without
// loading anything but the page itself. Several may be open.
class TfmMsgHistory : public TMivoBaseForm
{
    Q_OBJECT
public:
    TfmMsgHistory(TJabberSession& session, QWidget* parent = nullptr);
    ~TfmMsgHistory() override;

    // Remembers the JID and shows its log ("about:blank" without one).
    void SetJid(const QString& jid);
    const QString& Jid() const { return m_jid; }
    // The log file shown, empty when none exists.
    QString LogFile() const;
    // The toolbar's commands.
    void Refresh();
    void DeleteLog();
    void ShowFindBar();
    void FindNext();
    void BackToMain();
    void DeleteAllTextLogs();

    // The page shown: the transformed HTML and its address ("about:blank" without).
    const QByteArray& PageHtml() const { return m_html; }
    QUrl PageUrl() const { return m_pageUrl; }
    QWebEngineView* HisBrowser() const { return m_browser; }
    QLineEdit* FindBox() const { return m_findBox; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QMenuBar* MenuBar() const { return m_menuBar; }

signals:
    // The view finished loading the page (or about:blank).
    void pageLoaded(bool ok);

private:
    void Navigate();

    TJabberSession& m_session;
    QString m_jid;
    QByteArray m_html;
    QUrl m_pageUrl;
    QTemporaryDir m_pageDir;
    QWebEngineProfile* m_profile = nullptr;
    QObject* m_interceptor = nullptr;
    QWebEngineView* m_browser = nullptr;
    QLineEdit* m_findBox = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenuBar* m_menuBar = nullptr;
};

// Opens a new history window for the JID; it frees itself when closed.
TfmMsgHistory* ShowMsgHistory(TJabberSession& session, const QString& jid);
// Installs ShowMsgHistory as the messaging windows' history viewer.
void RegisterMsgHistoryWindow();
