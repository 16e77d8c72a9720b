/*
 * Shows one contact's stored messages page by page inside a host panel. ShowUserMsgHistory creates
 * the form as the host's child, places it in the host's layout and calls Reload, which finds the
 * log file and hands an opened reader to the view's pager.
 */
#include "TFrmUserMsgHistory.h"

#include "TJabberSession.h"
#include "TMessageLog.h"
#include "TMsgLogReader.h"
#include "TMsgPageView.h"

#include <QLayout>
#include <QVBoxLayout>

TFrmUserMsgHistory::TFrmUserMsgHistory(TJabberSession& session, const QString& jid, QWidget* parent)
    : TMivoBaseForm(parent, Qt::Widget), m_session(session), m_jid(jid)
{
    setObjectName(QStringLiteral("TFrmUserMsgHistory"));
    setWindowTitle(QStringLiteral("消息管理器"));
    m_view = new TMsgPageView(20, TMsgPageView::DateChoice::Picker, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

TFrmUserMsgHistory::~TFrmUserMsgHistory() = default;

void TFrmUserMsgHistory::Reload()
{
    // Emptied first, so a log that is missing or cannot be opened leaves a blank page.
    m_view->Clear();
    m_view->ShowDownView();
    const QString file = FindXmlLog(LogFolder(m_session), m_jid);
    if (file.isEmpty())
        return;
    // The log is scanned once without building a tree; only the page shown is parsed.
    auto log = std::make_shared<TMsgLogReader>();
    if (!log->OpenFile(file))
        return;
    m_view->Pager().SetLog(std::move(log));
    m_view->PageSelection();
}

TFrmUserMsgHistory* ShowUserMsgHistory(TJabberSession& session, QWidget* host, const QString& jid)
{
    auto* form = new TFrmUserMsgHistory(session, jid, host);
    if (host) {
        // A widget takes only one layout, so one already there is reused.
        if (!host->layout()) {
            auto* layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        host->layout()->addWidget(form);
    }
    form->Reload();
    form->show();
    return form;
}

TFrmUserMsgHistory* ShowUserMsgHistory(QWidget* host, const QString& jid)
{
    // Without a main session no form is made and callers get nullptr.
    return MainSession ? ShowUserMsgHistory(*MainSession, host, jid) : nullptr;
}
