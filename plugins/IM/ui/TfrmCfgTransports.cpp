/*
 * Registers the user's account with a gateway to another chat network through jabber:iq:register.
 * ShowCfgTransport opens the dialog modally and GetRegistration asks the gateway for its form;
 * once GetCallback has the answer, the entry page appears and OK leads to SubmitRegistration. From
 * then on two things are awaited independently: RegisterCallback reports the result to the user,
 * and PresenceCallback reacts to the gateway's first presence by updating the roster or the
 * subscriptions. m_key carries the gateway's key from the first reply to the submission.
 */
#include "TfrmCfgTransports.h"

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
#include "TXMLTag.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr int kRegisterTimeoutSeconds = 15;
constexpr int kToastImage = 22;
const QString kRegisterNS = QStringLiteral("jabber:iq:register");

// One supported network. Kind is the lower-case lookup key and also the first label of the
// gateway's address. Item must be Kind in upper case, because the constructor selects the combo
// box entry by that text.
struct TNetwork
{
    const char* Kind;
    const char* Item;
    const char* UserLabel;
    const char* DisplayName;
    const char* SignUp;
};

// Sign-up pages of the networks; the gateways' own sites decide what they offer.
const TNetwork kNetworks[] = {
    {"oicq", "OICQ", "OICQ 号码(&Q):　 ", "OICQ(QQ)", "https://ssl.zc.qq.com/"},
    {"icq", "ICQ", "ICQ 号码(&U): 　 ", "ICQ", "https://icq.com/"},
    {"msn", "MSN", "MSN 帐户(&U): 　 ", "MSN Messenger", "https://signup.live.com/"},
    {"aim", "AIM", "AIM 号码(&S): 　 ", "AOL Instant Messenger", "https://login.aol.com/account/create"},
    {"yahoo", "YAHOO", "Yahoo! 帐号(&I): ", "Yahoo! Messenger", "https://login.yahoo.com/account/create"},
};

// Expects the kind in lower case, as the callers here pass it. The pointer refers to the static
// table; an unknown kind gives null.
const TNetwork* Network(const QString& kind)
{
    for (const TNetwork& network : kNetworks)
        if (kind == QLatin1String(network.Kind))
            return &network;
    return nullptr;
}

bool IsSubscription(const QString& type)
{
    return type == QStringLiteral("subscribe") || type == QStringLiteral("subscribed") || type == QStringLiteral("unsubscribe")
        || type == QStringLiteral("unsubscribed");
}
} // namespace

QString TfrmCfgTransports::NewAccountPage(const QString& kind)
{
    const TNetwork* network = Network(kind.toLower());
    return network ? QString::fromLatin1(network->SignUp) : QString();
}

TfrmCfgTransports::TfrmCfgTransports(const QString& kind, QWidget* parent) : TfrmDockable(parent), m_kind(kind.toLower())
{
    setObjectName(QStringLiteral("frmCfgTransports"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(360, 260);
    const TNetwork* network = Network(m_kind);
    const QString display = network ? QString::fromUtf8(network->DisplayName) : m_kind;
    // The gateway is addressed as the kind in front of the session's server: "ICQ" becomes "icq",
    // then "icq." and the server name. Without a session it stays empty, and the two methods that
    // send requests return early.
    if (MainSession)
        m_gateway = m_kind + u'.' + MainSession->Server();
    setWindowTitle(display + QStringLiteral("帐户设置"));
    auto* layout = new QVBoxLayout(this);
    m_kinds = new QComboBox(this);
    m_kinds->setObjectName(QStringLiteral("ComboBox1"));
    for (const TNetwork& n : kNetworks)
        m_kinds->addItem(QString::fromLatin1(n.Item));
    // The box only displays the network and is disabled. An unknown kind finds no entry and leaves
    // it blank, while the title and the labels fall back on the kind itself.
    m_kinds->setCurrentIndex(m_kinds->findText(m_kind.toUpper()));
    m_kinds->setEnabled(false);
    layout->addWidget(m_kinds);
    m_box = new QGroupBox(display, this);
    auto* boxLayout = new QVBoxLayout(m_box);
    m_pages = new QStackedWidget(m_box);
    m_pages->setObjectName(QStringLiteral("nbCFG"));
    auto* messagePage = new QWidget(m_pages);
    auto* messageLayout = new QVBoxLayout(messagePage);
    m_message = new QLabel(QStringLiteral("正在连接服务器，请耐心等待……"), messagePage);
    m_message->setObjectName(QStringLiteral("lbMsg"));
    m_message->setWordWrap(true);
    messageLayout->addWidget(m_message);
    messageLayout->addStretch(1);
    // Page 0 is the message and page 1, added below, the entry form. The other methods switch by
    // these indexes, so the order must stay.
    m_pages->addWidget(messagePage);
    auto* cfgPage = new QWidget(m_pages);
    auto* form = new QFormLayout(cfgPage);
    m_userName = new QLineEdit(cfgPage);
    m_userName->setObjectName(QStringLiteral("lbedtUserName"));
    m_userNameLabel = new QLabel(network ? QString::fromUtf8(network->UserLabel) : m_kind, cfgPage);
    // The buddy makes the "&" shortcut in the network's label move the focus to this field.
    m_userNameLabel->setBuddy(m_userName);
    form->addRow(m_userNameLabel, m_userName);
    m_password = new QLineEdit(cfgPage);
    m_password->setObjectName(QStringLiteral("lbedtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("密码(&P):"), m_password);
    m_label3 = new QLabel(QStringLiteral("如果您还没有一个") + display + QStringLiteral("帐户，您可以:"), cfgPage);
    m_label3->setObjectName(QStringLiteral("Label3"));
    form->addRow(m_label3);
    m_newAccount = new QLabel(QStringLiteral("<a href=\"#\">按这里获得一个新的帐户</a>"), cfgPage);
    m_newAccount->setObjectName(QStringLiteral("lbNewAccount"));
    form->addRow(m_newAccount);
    m_pages->addWidget(cfgPage);
    boxLayout->addWidget(m_pages);
    layout->addWidget(m_box, 1);
    m_register = NamedButton(QStringLiteral("确定"), QStringLiteral("btnReg"), this);
    m_cancel = NamedButton(QStringLiteral("取消"), QStringLiteral("btnCancel"), this);
    layout->addLayout(ButtonRow({m_register, m_cancel}));
    connect(m_register, &QPushButton::clicked, this, &TfrmCfgTransports::SubmitRegistration);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_newAccount, &QLabel::linkActivated, this, [this] { QDesktopServices::openUrl(QUrl(NewAccountPage(m_kind))); });
    FinishCreate();
}

TfrmCfgTransports::~TfrmCfgTransports()
{
    // Covers a dialog destroyed without a close event; the watch's callback uses this object.
    m_presenceWatch.Stop();
}

void TfrmCfgTransports::GetRegistration()
{
    // OK stays disabled until GetCallback has a usable answer, so nothing can be submitted before
    // the gateway's key has been read.
    m_register->setEnabled(false);
    m_pages->setCurrentIndex(0);
    if (!MainSession)
        return;
    m_request.Create(*MainSession, kRegisterTimeoutSeconds, QStringLiteral("get"), m_gateway, kRegisterNS,
                     [this](const QString& event, TXMLTag* reply) { GetCallback(event, reply); })
        ->Send();
}

void TfrmCfgTransports::GetCallback(const QString& event, TXMLTag* reply)
{
    // A missing reply counts as a timeout here, so the test for an error type below never reads a
    // null tag.
    const bool timedOut = event != IMConst::IQReplyEvent || !reply;
    if (timedOut || reply->GetAttribute(QStringLiteral("type")) == QStringLiteral("error")) {
        const QString text = timedOut ? TPendingIQ::FailureText(event, QStringLiteral("无法与您试图注册的服务器连接."))
                                       : QStringLiteral("您试图注册的服务器返回一个错误.");
        TMessagingWindows::Current().ShowToast(text, kToastImage);
        m_message->setText(text);
        // After a failure the dialog stays on the message page with OK disabled; closing it is
        // what remains.
        m_cancel->setText(QStringLiteral("关闭"));
        return;
    }
    m_register->setEnabled(true);
    m_pages->setCurrentIndex(1);
    // Gateways answer with a jabber:x:data form or with plain elements below the query; the form
    // is used when both are there. Either way the key is kept for the submission and a known user
    // name is filled in, but no password.
    if (const TXMLTag* x = reply->QueryXPTag(QStringLiteral("/iq/query/x[@xmlns=\"jabber:x:data\"]"))) {
        const TXMLTagList fields = x->QueryTags(QStringLiteral("field"));
        // Runs from the last field to the first, so if a field name occurs twice, the earlier one
        // is written last and wins.
        for (int i = fields.Count() - 1; i >= 0; --i) {
            const TXMLTag* field = fields.Get(i);
            const QString var = field->GetAttribute(QStringLiteral("var"));
            if (var == QStringLiteral("key"))
                m_key = field->GetBasicText(QStringLiteral("value"));
            else if (var == QStringLiteral("username"))
                m_userName->setText(field->GetBasicText(QStringLiteral("value")));
        }
    } else if (const TXMLTag* query = reply->QueryXPTag(QStringLiteral("/iq/query"))) {
        for (const TXMLTag* element : query->ChildTags()) {
            if (element->GetName() == QStringLiteral("key"))
                m_key = element->Data();
            else if (element->GetName() == QStringLiteral("username"))
                m_userName->setText(element->Data());
        }
    }
}

void TfrmCfgTransports::SubmitRegistration()
{
    if (!MainSession)
        return;
    // Both buttons are locked while the request runs; RegisterCallback releases the cancel button
    // whatever the outcome.
    m_register->setEnabled(false);
    m_cancel->setEnabled(false);
    m_pages->setCurrentIndex(0);
    m_message->setText(QStringLiteral("正在向服务器提交注册信息，请耐心等待……"));
    // Started before the request goes out, so that a presence the gateway sends right after
    // registering is not missed.
    m_presenceWatch.Start(*MainSession, [this](const QString&, TXMLTag*, TJabberPres* presence) { PresenceCallback(presence); });
    TJabberIQ* iq = m_request.Create(*MainSession, kRegisterTimeoutSeconds, QStringLiteral("set"), m_gateway, kRegisterNS,
                                     [this](const QString& event, TXMLTag* reply) { RegisterCallback(event, reply); });
    // The two values are added to the query that Create prepared; SendRegistration then gets it
    // together with the key from the first reply.
    iq->Query()->AddBasicTag(QStringLiteral("username"), m_userName->text());
    iq->Query()->AddBasicTag(QStringLiteral("password"), m_password->text());
    SendRegistration(*MainSession, *iq, m_key, m_gateway);
}

// OK stays disabled after success and failure alike, so one dialog makes one attempt and then
// offers closing.
void TfrmCfgTransports::RegisterCallback(const QString& event, TXMLTag* reply)
{
    m_cancel->setEnabled(true);
    m_cancel->setText(QStringLiteral("关闭"));
    if (event != IMConst::IQReplyEvent || !reply)
        m_message->setText(TPendingIQ::FailureText(event, QStringLiteral("无法完成注册，请关闭")));
    else if (reply->GetAttribute(QStringLiteral("type")) == QStringLiteral("error"))
        m_message->setText(QStringLiteral("注册失败，请关闭"));
    else
        m_message->setText(QStringLiteral("已成功完成注册，请关闭"));
}

void TfrmCfgTransports::PresenceCallback(TJabberPres* presence)
{
    // Presences from other addresses are ignored and the watch goes on. The gateway's address is
    // compared without regard to case.
    if (!presence || !MainSession || presence->FromJID().Jid().compare(m_gateway, Qt::CaseInsensitive) != 0)
        return;
    // The first presence from the gateway ends the watch whatever its type, so the steps below run
    // at most once for a submission.
    m_presenceWatch.Stop();
    const QString type = presence->PresType();
    if (type == QStringLiteral("error") || type == QStringLiteral("unavailable"))
        return;
    TJabberSession& session = *MainSession;
    // A subscription presence puts the gateway into the roster, in the group set by the
    // preference. Other types, apart from the error and unavailable ones handled above, mean
    // renewing the subscriptions instead.
    if (IsSubscription(type)) {
        session.Roster().AddItem(presence->FromJID().Full(), presence->FromJID().Domain(), QString(), false,
                                 session.Prefs().GetString(IMConst::PrefRosterTransportGroup));
        return;
    }
    RenewGatewaySubscriptions(session, m_gateway);
}

// Both callbacks capture this dialog, so the watch and the request are ended before the base class
// handles the closing.
void TfrmCfgTransports::closeEvent(QCloseEvent* event)
{
    m_presenceWatch.Stop();
    m_request.Cancel();
    TfrmDockable::closeEvent(event);
}

void ShowCfgTransport(const QString& kind)
{
    if (!MainSession || !MainSession->Active())
        return;
    auto* dialog = new TfrmCfgTransports(kind);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->GetRegistration();
    // Blocks the caller until the dialog is destroyed. This relies on the dialog deleting itself
    // on close: otherwise the destroyed signal would not come and the loop would not end. The
    // dialog pointer is dead once exec returns. The gateway's replies are handled while this loop
    // runs.
    QEventLoop loop;
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog->show();
    loop.exec();
}
