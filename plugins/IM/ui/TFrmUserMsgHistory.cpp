#include "TFrmUserMsgHistory.h"

#include "TJabberSession.h"
#include "TMessageLog.h"
#include "TMsgPageView.h"

#include <QFileInfo>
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
    m_view->Clear();
    m_view->ShowDownView();
    m_logs.Clear();
    const QString folder = LogFolder(m_session);
    const QString file = FindXmlLog(folder, m_jid);
    if (file.isEmpty())
        return;
    const QString name = QFileInfo(file).fileName();
    if (!m_logs.LoadFile(folder, name))
        return;
    m_view->Pager().AddAll(m_logs.Messages(name));
    m_view->PageSelection();
}

TFrmUserMsgHistory* ShowUserMsgHistory(TJabberSession& session, QWidget* host, const QString& jid)
{
    auto* form = new TFrmUserMsgHistory(session, jid, host);
    if (host) {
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
    return MainSession ? ShowUserMsgHistory(*MainSession, host, jid) : nullptr;
}
