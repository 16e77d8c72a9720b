/*
 * Carries a service registration from the request for its fields to the result page. Start sends
 * the "get", GetCallback turns the reply into rows in m_fields, and doRegister reads those same
 * rows back into the "set" whose outcome RegCallback shows. Both requests go through m_request,
 * and the current page of m_pages decides what the Next and Previous buttons do. Beside the second
 * request m_presenceWatch waits for the service's own presence, which may come before or after the
 * reply, and PresCallback then files the service in the roster. Closing the window ends both the
 * request and the watch.
 */
#include "TfrmRegister.h"

#include "ButtonRow.h"
#include "GatewayRegistration.h"
#include "IMConstants.h"
#include "IMRoutines.h"
#include "TJabberID.h"
#include "TJabberIQ.h"
#include "TJabberPres.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TSubController.h"
#include "TXMLTag.h"
#include "TframeGeneric.h"
#include "TfrmField.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kRegisterTimeoutSeconds = 15;
constexpr int kToastImage = 22;
const QString kRegisterNS = QStringLiteral("jabber:iq:register");

QLabel* WrappedLabel(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}
} // namespace

TfrmRegister::TfrmRegister(const QString& serviceJid, QWidget* parent) : TfrmDockable(parent), m_service(serviceJid)
{
    setObjectName(QStringLiteral("frmRegister"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("注册服务"));
    resize(380, 320);
    auto* layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    m_agent = new QWidget(m_pages);
    m_agent->setObjectName(QStringLiteral("tabAgent"));
    auto* agentLayout = new QVBoxLayout(m_agent);
    m_ins = WrappedLabel(QStringLiteral("　　等待服务器响应……"), QStringLiteral("lblIns"), m_agent);
    agentLayout->addWidget(m_ins);
    // The rows get a host widget of their own, so m_fields holds nothing but rows. The hint, the
    // stretch and the delete button sit in agentLayout, and doRegister can walk m_fields from the
    // first item to the last.
    auto* fieldsHost = new QWidget(m_agent);
    m_fields = new QVBoxLayout(fieldsHost);
    m_fields->setContentsMargins(0, 0, 0, 0);
    m_fields->setSpacing(2);
    agentLayout->addWidget(fieldsHost);
    agentLayout->addStretch(1);
    m_delete = new QPushButton(QStringLiteral("删除我的注册"), m_agent);
    m_delete->setObjectName(QStringLiteral("btnDelete"));
    // Stays off until GetCallback finds a "registered" element in the reply: before that there is
    // no known registration to delete.
    m_delete->setEnabled(false);
    agentLayout->addWidget(m_delete, 0, Qt::AlignLeft);
    m_pages->addWidget(m_agent);
    m_wait = new QWidget(m_pages);
    m_wait->setObjectName(QStringLiteral("tabWait"));
    auto* waitLayout = new QVBoxLayout(m_wait);
    waitLayout->addWidget(WrappedLabel(QStringLiteral("　　服务器正在处理您的注册请求，请稍候……"), QStringLiteral("lblWait"), m_wait));
    waitLayout->addStretch(1);
    m_pages->addWidget(m_wait);
    m_result = new QWidget(m_pages);
    m_result->setObjectName(QStringLiteral("tabResult"));
    auto* resultLayout = new QVBoxLayout(m_result);
    m_okLabel = WrappedLabel(QStringLiteral("　　您的注册已经成功。按“结束”完成注册过程。"), QStringLiteral("lblOK"), m_result);
    m_badLabel = WrappedLabel(QStringLiteral("　　您的注册过程失败！按“上一步”返回并检查您填写的内容是否正确。或者按“关闭”结束注册。"),
                              QStringLiteral("lblBad"), m_result);
    resultLayout->addWidget(m_okLabel);
    resultLayout->addWidget(m_badLabel);
    resultLayout->addStretch(1);
    m_pages->addWidget(m_result);
    layout->addWidget(m_pages, 1);
    m_prev = NamedButton(QStringLiteral("< 上一步"), QStringLiteral("btnPrev"), this);
    m_next = NamedButton(QStringLiteral("下一步 >"), QStringLiteral("btnNext"), this);
    m_cancel = NamedButton(QStringLiteral("关  闭"), QStringLiteral("btnCancel"), this);
    layout->addLayout(ButtonRow({m_prev, m_next, m_cancel}));
    connect(m_prev, &QPushButton::clicked, this, &TfrmRegister::btnPrevClick);
    connect(m_next, &QPushButton::clicked, this, &TfrmRegister::btnNextClick);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_delete, &QPushButton::clicked, this, &TfrmRegister::btnDeleteClick);
    m_pages->setCurrentWidget(m_agent);
    FinishCreate();
}

// A window that is destroyed without being closed does not pass through closeEvent, and the
// watch's callback holds this pointer, so the watch is stopped here too.
TfrmRegister::~TfrmRegister()
{
    m_presenceWatch.Stop();
}

// Next and Previous stay off until GetCallback has fields to offer. Without a session nothing is
// sent, and the window keeps its waiting text with only the close button usable.
void TfrmRegister::Start()
{
    m_prev->setEnabled(false);
    m_next->setEnabled(false);
    m_cancel->setEnabled(true);
    ShowDockable(this);
    if (!MainSession)
        return;
    m_request.Create(*MainSession, kRegisterTimeoutSeconds, QStringLiteral("get"), m_service, kRegisterNS,
                     [this](const QString& event, TXMLTag* reply) { GetCallback(event, reply); })
        ->Send();
}

// Fills the first page from the service's reply. Any event but a reply, and a reply that reports
// an error, ends in a toast and closes the window, so past these two checks the reply is known to
// be usable.
void TfrmRegister::GetCallback(const QString& event, TXMLTag* reply)
{
    if (event != IMConst::IQReplyEvent || !reply) {
        TMessagingWindows::Current().ShowToast(TPendingIQ::FailureText(event, QStringLiteral("无法与您试图注册的服务器连接.")), kToastImage);
        close();
        return;
    }
    // An error answer arrives as an ordinary reply event, so the check above lets it through and
    // the type has to be tested on its own.
    if (reply->GetAttribute(QStringLiteral("type")) == QStringLiteral("error")) {
        TMessagingWindows::Current().ShowToast(QStringLiteral("您试图注册的服务器返回一个错误."), kToastImage);
        close();
        return;
    }
    const TXMLTag* query = reply->QueryXPTag(QStringLiteral("/iq/query"));
    // Read before the branches below, because the data form branch never visits the other children
    // of the query. QueryXPTag may find no query, hence the null test.
    m_delete->setEnabled(query && query->GetFirstTag(QStringLiteral("registered")));
    // A data form takes precedence: when there is one, the plain elements beside it make no rows
    // and a "key" among them is not kept.
    if (const TXMLTag* x = reply->QueryXPTag(QStringLiteral("/iq/query/x[@xmlns=\"jabber:x:data\"]"))) {
        if (const TXMLTag* ins = x->GetFirstTag(QStringLiteral("instructions")))
            m_ins->setText(ins->Data());
        if (const TXMLTag* title = x->GetFirstTag(QStringLiteral("title")))
            setWindowTitle(title->Data());
        // The labels are lined up in two passes, since the widest is known only once each frame is
        // rendered. Label widths of 60, 95 and 80 give all three frames a width of 95 + 20 = 115.
        int labelWidth = 0;
        QList<TframeGeneric*> frames;
        int index = 0;
        for (const TXMLTag* field : x->QueryTags(QStringLiteral("field"))) {
            auto* frame = new TframeGeneric(m_fields->parentWidget());
            frame->setObjectName(QStringLiteral("xDataFrame%1").arg(index++));
            frame->resize(m_fields->parentWidget()->width(), frame->height());
            frame->SetFormType(x->GetAttribute(QStringLiteral("type")));
            frame->Render(*field);
            m_fields->addWidget(frame);
            frame->show();
            labelWidth = std::max(labelWidth, frame->GetLabelWidth());
            frames << frame;
        }
        for (TframeGeneric* frame : frames)
            frame->SetLabelWidth(labelWidth + 20);
    } else if (query) {
        // In the plain form each child is a field named by its tag, apart from the few names
        // handled first. Its text is what the service already has on record, so it becomes the
        // row's initial value.
        for (const TXMLTag* element : query->ChildTags()) {
            const QString name = element->GetName();
            if (name == QStringLiteral("instructions"))
                m_ins->setText(element->Data());
            else if (name == QStringLiteral("key"))
                m_key = element->Data();
            else if (name == QStringLiteral("x") && element->GetAttribute(QStringLiteral("xmlns")) == IMConst::XDataNS)
                continue;
            else if (name == QStringLiteral("registered"))
                m_delete->setEnabled(true);
            else
                AddField(name)->txtData()->setText(element->Data());
        }
    }
    m_cancel->setDefault(false);
    m_prev->setEnabled(false);
    m_next->setEnabled(true);
    // From here on the Enter key submits the fields instead of closing the window.
    m_next->setDefault(true);
}

// Adds one row for a plain element. The row keeps the name exactly as the service wrote it,
// because doRegister uses it as the tag name; the lower-case copy only picks the caption.
// "Password" thus gets the password caption and hidden input but goes back as "Password", while an
// unlisted name such as "email" is its own caption.
TfrmField* TfrmRegister::AddField(const QString& element)
{
    auto* row = new TfrmField(m_fields->parentWidget());
    row->setObjectName(QStringLiteral("fld_") + element);
    row->SetField(element);
    const QString lower = element.toLower();
    QString caption = element;
    if (lower == QStringLiteral("password")) {
        caption = QStringLiteral("密  码:");
        row->txtData()->setEchoMode(QLineEdit::Password);
    } else if (lower == QStringLiteral("username")) {
        caption = QStringLiteral("用户名:");
    } else if (lower == QStringLiteral("nick")) {
        caption = QStringLiteral("昵  称:");
    }
    row->lblPrompt()->setText(caption);
    m_fields->addWidget(row);
    row->show();
    return row;
}

// takeAt only detaches an item from the layout, so the row widget and the item must each be
// deleted. It returns null once the layout is empty, which ends the loop.
void TfrmRegister::ClearFields()
{
    while (QLayoutItem* item = m_fields->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void TfrmRegister::doRegister()
{
    if (!MainSession)
        return;
    m_pages->setCurrentWidget(m_wait);
    m_next->setEnabled(false);
    m_prev->setEnabled(false);
    // Started before the request goes out, so a presence that overtakes the reply is not missed.
    m_presenceWatch.Start(*MainSession, [this](const QString&, TXMLTag*, TJabberPres* presence) { PresCallback(presence); });
    TJabberIQ* iq = m_request.Create(*MainSession, kRegisterTimeoutSeconds, QStringLiteral("set"), m_service, kRegisterNS,
                                     [this](const QString& event, TXMLTag* reply) { RegCallback(event, reply); });
    TXMLTag* x = nullptr;
    // The type of each row tells which kind of form is being answered: a TfrmField becomes a plain
    // element of the query, a TframeGeneric a field inside a data form.
    for (int i = 0; i < m_fields->count(); ++i) {
        QWidget* widget = m_fields->itemAt(i)->widget();
        if (auto* row = qobject_cast<TfrmField*>(widget)) {
            iq->Query()->AddBasicTag(row->Field(), row->txtData()->text());
        } else if (auto* frame = qobject_cast<TframeGeneric*>(widget)) {
            // The form element is made at the first frame and shared by those that follow, so a
            // plain registration carries none.
            if (!x) {
                x = iq->Query()->AddTag(QStringLiteral("x"));
                x->SetAttribute(QStringLiteral("xmlns"), IMConst::XDataNS);
                x->SetAttribute(QStringLiteral("type"), QStringLiteral("submit"));
            }
            // A frame may have nothing to submit and is then left out; otherwise the form takes
            // ownership of the field.
            if (auto field = frame->GetXML())
                x->AppendTag(std::move(field));
        }
    }
    SendRegistration(*MainSession, *iq, m_key, m_service);
}

// Success needs a reply event, a reply and the type "result"; a timeout and a refusal both show
// the failure text. The watch is left running, so the service's presence is still noticed while
// the result page is open.
void TfrmRegister::RegCallback(const QString& event, TXMLTag* reply)
{
    m_pages->setCurrentWidget(m_result);
    const bool ok = event == IMConst::IQReplyEvent && reply && reply->GetAttribute(QStringLiteral("type")) == QStringLiteral("result");
    m_okLabel->setVisible(ok);
    m_badLabel->setVisible(!ok);
    if (ok) {
        m_prev->setEnabled(false);
        m_next->setText(QStringLiteral("完成"));
        m_next->setEnabled(true);
        m_next->setDefault(true);
        // After success Next, now captioned as finish, is the one way on; after a failure it is
        // off, and the user goes back or closes.
        m_cancel->setEnabled(false);
    } else {
        m_prev->setEnabled(true);
        m_next->setEnabled(false);
        m_cancel->setEnabled(true);
    }
}

void TfrmRegister::PresCallback(TJabberPres* presence)
{
    // Presence from other senders is ignored and the watch goes on.
    if (!presence || !MainSession || presence->FromJID().Jid() != m_service)
        return;
    // The first presence from the service ends the watch whatever its type, so after an "error" or
    // "unavailable" one nothing is added to the roster.
    m_presenceWatch.Stop();
    const QString type = presence->PresType();
    if (type == QStringLiteral("error") || type == QStringLiteral("unavailable"))
        return;
    TJabberSession& session = *MainSession;
    session.Roster().AddItem(presence->FromJID().Full(), m_agentName, QString(), false,
                             session.Prefs().GetString(IMConst::PrefRosterTransportGroup));
    // Contacts of the gateway that waited for it are asked again.
    RenewGatewaySubscriptions(session, m_service);
}

void TfrmRegister::btnNextClick()
{
    if (m_pages->currentWidget() == m_agent)
        doRegister();
    else if (m_pages->currentWidget() == m_result)
        close();
}

// Leads from the result back to the fields. The rows were never cleared, so the user corrects the
// earlier input instead of typing it all again.
void TfrmRegister::btnPrevClick()
{
    m_next->setText(QStringLiteral("下一步 >"));
    if (m_pages->currentWidget() == m_result) {
        m_pages->setCurrentWidget(m_agent);
        m_prev->setEnabled(false);
        m_next->setEnabled(true);
    }
}

void TfrmRegister::btnDeleteClick()
{
    if (MainSession)
        RemoveTransport(*MainSession, m_service, false);
    close();
}

void TfrmRegister::closeEvent(QCloseEvent* event)
{
    // Both callbacks hold this pointer and the window deletes itself after closing, so neither may
    // stay registered beyond this point.
    m_request.Cancel();
    m_presenceWatch.Stop();
    TfrmDockable::closeEvent(event);
}

// The wizard has no parent and is deleted when it closes, so the returned pointer is good only
// while the window is open.
TfrmRegister* StartServiceRegistration(const QString& serviceJid)
{
    auto* wizard = new TfrmRegister(serviceJid);
    wizard->Start();
    return wizard;
}
