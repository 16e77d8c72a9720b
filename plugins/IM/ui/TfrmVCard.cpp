/*
 * Edits the user's own vCard, either as an ordinary profile window or as the registration step of
 * a new account. ShowEditor creates the form, Start requests the stored card, and VCardCallback
 * parses the reply into m_card and fills the pages. Save checks the required fields, copies the
 * pages back into m_card, sends it, and then passes a few values to the server's user directory.
 * The form deletes itself on close, so closing first cancels any request still open.
 */
#include "TfrmVCard.h"

#include "ButtonRow.h"
#include "IMConstants.h"
#include "TJabberIQ.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TVCardPages.h"
#include "TXMLTag.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kVCardTimeoutSeconds = 15;
constexpr int kToastImage = 22;

// The result of Edit is used unchecked, so the name must be one that TVCardPages knows; a misspelt
// name is not caught at compile time.
QString Text(const TVCardPages* pages, const char* name)
{
    return pages->Edit(QString::fromLatin1(name))->text();
}
} // namespace

// With registration set, the cancel button becomes the visible confirm button: it takes the
// confirm caption and runs Save, while the real one is hidden. Otherwise it just closes the form.
TfrmVCard::TfrmVCard(bool registration, QWidget* parent) : TfrmDockable(parent)
{
    setObjectName(QStringLiteral("frmVCard"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(registration ? QStringLiteral("注册个人信息") : QStringLiteral("我的资料"));
    resize(420, 460);
    auto* layout = new QVBoxLayout(this);
    m_pages = new TVCardPages(this);
    layout->addWidget(m_pages, 1);
    m_ok = NamedButton(QStringLiteral("确定"), QStringLiteral("btnOK"), this);
    m_cancel = NamedButton(QStringLiteral("取消"), QStringLiteral("btnCancel"), this);
    layout->addLayout(ButtonRow({m_ok, m_cancel}));
    connect(m_ok, &QPushButton::clicked, this, &TfrmVCard::Save);
    if (registration) {
        // The new account's card must be completed: only saving leaves it.
        m_ok->hide();
        m_cancel->setText(QStringLiteral("确定"));
        connect(m_cancel, &QPushButton::clicked, this, &TfrmVCard::Save);
    } else {
        connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    }
    FinishCreate();
}

TfrmVCard::~TfrmVCard() = default;

void TfrmVCard::Start()
{
    if (!MainSession)
        return;
    // Without a session the function has already returned, leaving the pages unfilled and no
    // request sent.
    MainSession->Prefs().RestorePosition(this);
    const QString own = MainSession->BareJID();
    m_pages->txtJID()->setText(own);
    // vcard-temp asks with the element "vCard": a server that compares
    // names exactly refuses any other spelling, and a card saved after a
    // refused fetch would overwrite the stored one with empty fields.
    TJabberIQ* iq = m_request.Create(*MainSession, kVCardTimeoutSeconds, QStringLiteral("get"), own, IMConst::VCardNS,
                                     [this](const QString& event, TXMLTag* reply) { VCardCallback(event, reply); }, QStringLiteral("vCard"));
    iq->Send();
}

void TfrmVCard::VCardCallback(const QString& event, TXMLTag* reply)
{
    // The null test has to come before the type attribute is read below. Anything other than a
    // reply event ends in a toast and leaves the pages untouched.
    if (event != IMConst::IQReplyEvent || !reply) {
        TMessagingWindows::Current().ShowToast(TPendingIQ::FailureText(event, QStringLiteral("No vCard response was ever returned.")), kToastImage);
        return;
    }
    if (reply->GetAttribute(QStringLiteral("type")) == QStringLiteral("error"))
        return;
    m_card.Parse(*reply);
    m_pages->Fill(m_card);
    m_cardArrived = true;
}

bool TfrmVCard::Save()
{
    // False means the form stays open with the input kept. The fields are tested before the login,
    // so an incomplete form is reported first.
    if (Text(m_pages, "txtName").isEmpty() || Text(m_pages, "txtNick").isEmpty() || Text(m_pages, "txtOrgName").isEmpty()
        || Text(m_pages, "txtPriEmail").isEmpty() || Text(m_pages, "txtWorkMobile").isEmpty()) {
        TMessagingWindows::Current().ShowToast(QStringLiteral("姓名、昵称、Email和公司及工作手机必须有值，请检查！"), kToastImage);
        return false;
    }
    // Must precede the uses of MainSession below, which dereference it without another test.
    if (TPendingIQ::RefuseWithoutLogin(MainSession))
        return false;
    // The edits go into the same m_card that the fetch parsed its reply into, not into a new card.
    m_pages->CopyTo(m_card);
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("id"), MainSession->GenerateID());
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
    m_card.FillTag(*iq);
    // If the card cannot be sent, the directory is not told either and the form stays open for
    // another try.
    if (!MainSession->SendTag(std::move(iq)))
        return false;
    // Reads the edit fields again, so it runs before close, which sets off the form's deletion.
    RegisterDirectory();
    close();
    return true;
}

// Relies on Save having checked MainSession. It returns nothing, so a failed directory update does
// not turn a saved card into a failure.
void TfrmVCard::RegisterDirectory()
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("id"), MainSession->GenerateID());
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
    // The directory is addressed as a subdomain of the account's server: "example.org" gives
    // "user.example.org".
    iq->SetAttribute(QStringLiteral("to"), QStringLiteral("user.") + MainSession->Server());
    TXMLTag* query = iq->AddTag(QStringLiteral("query"));
    query->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("jabber:iq:register"));
    const QString own = MainSession->BareJID();
    query->AddBasicTag(QStringLiteral("mivo"), own);
    query->AddBasicTag(QStringLiteral("nick"), Text(m_pages, "txtNick"));
    query->AddBasicTag(QStringLiteral("name"), Text(m_pages, "txtName"));
    query->AddBasicTag(QStringLiteral("company"), Text(m_pages, "txtOrgName"));
    query->AddBasicTag(QStringLiteral("email"), own);
    query->AddBasicTag(QStringLiteral("domain"), MainSession->Server());
    // Its answer is not awaited.
    MainSession->SendTag(std::move(iq));
}

void TfrmVCard::closeEvent(QCloseEvent* event)
{
    // The reply callback captures this, and WA_DeleteOnClose frees the form after closing, so the
    // request is dropped first; a late reply would otherwise reach a deleted object.
    m_request.Cancel();
    TfrmDockable::closeEvent(event);
}

namespace {
// Start runs before the form is shown, so the saved position is restored first. The form has no
// parent and frees itself on close, so the returned pointer is good only while it is open.
TfrmVCard* ShowEditor(bool registration)
{
    auto* form = new TfrmVCard(registration);
    form->Start();
    ShowDockable(form);
    return form;
}
} // namespace

TfrmVCard* ShowMyVCard()
{
    return ShowEditor(false);
}

TfrmVCard* ShowVCardRegistration()
{
    return ShowEditor(true);
}
