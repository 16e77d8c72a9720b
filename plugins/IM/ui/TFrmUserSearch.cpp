/*
 * Runs one keyword search against a server's user directory and lists the matches so that they can
 * be added to the contact list. Search sends a filled data form as a jabber:iq:search request, and
 * its answer or failure comes back through ResultsCallback, which fills the list or resets the
 * window. While a request is out the conditions and the search button are locked, and both
 * outcomes unlock them. The sort state is shared by all windows of this class, and closing a
 * window cancels its open request.
 */
#include "TFrmUserSearch.h"

#include "IMConstants.h"
#include "IMRoutines.h"
#include "TJUDResultView.h"
#include "TJabberIQ.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TXMLTag.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Passed with the request; after two minutes without an answer the user gets a failure toast
// instead of an endless wait.
constexpr int kSearchTimeoutSeconds = 120;
constexpr int kToastImage = 22;
const QString kSearchNS = QStringLiteral("jabber:iq:search");

// Adds one field with a single value child, the shape a submitted data form uses; an empty value
// still produces the field.
void AddField(TXMLTag& x, const QString& var, const QString& value)
{
    TXMLTag* field = x.AddTag(QStringLiteral("field"));
    field->SetAttribute(QStringLiteral("var"), var);
    field->AddBasicTag(QStringLiteral("value"), value);
}
} // namespace

// One sort state for the whole process, built on first use. It outlives each window, and
// ResetSearch puts it back to its default.
TJUDResults::SortState& TFrmUserSearch::Sort()
{
    static TJUDResults::SortState state;
    return state;
}

TFrmUserSearch::TFrmUserSearch(const QString& serviceJid, QWidget* parent) : TMivoDialog(parent), m_service(serviceJid)
{
    setObjectName(QStringLiteral("FrmUserSearch"));
    setWindowTitle(QStringLiteral("查找用户"));
    resize(520, 400);
    auto* layout = new QVBoxLayout(this);
    m_conditions = new QGroupBox(QStringLiteral("查找条件"), this);
    m_conditions->setObjectName(QStringLiteral("GBCondition"));
    auto* grid = new QGridLayout(m_conditions);
    grid->addWidget(new QLabel(QStringLiteral("关键字"), m_conditions), 0, 0);
    m_input = new QLineEdit(m_conditions);
    m_input->setObjectName(QStringLiteral("EdtInput"));
    grid->addWidget(m_input, 0, 1, 1, 3);
    m_userName = new QCheckBox(QStringLiteral("查找用户名"), m_conditions);
    m_userName->setObjectName(QStringLiteral("cbUserName"));
    m_name = new QCheckBox(QStringLiteral("查找用户姓名"), m_conditions);
    m_name->setObjectName(QStringLiteral("cbName"));
    m_email = new QCheckBox(QStringLiteral("查找邮件地址"), m_conditions);
    m_email->setObjectName(QStringLiteral("cbEmail"));
    // All three fields start checked, so a user who only types a keyword searches as widely as the
    // form allows.
    for (QCheckBox* box : {m_userName, m_name, m_email})
        box->setChecked(true);
    grid->addWidget(m_userName, 1, 1);
    grid->addWidget(m_name, 1, 2);
    grid->addWidget(m_email, 1, 3);
    layout->addWidget(m_conditions);
    auto* results = new QGroupBox(QStringLiteral("查找结果"), this);
    results->setObjectName(QStringLiteral("GBResult"));
    auto* resultsLayout = new QVBoxLayout(results);
    m_list = new TJUDResultView(Sort(), results);
    m_list->WidenColumns = true;
    m_list->HideJidCaption = true;
    m_list->Group = [] { return QStringLiteral("其他联系人"); };
    // The view must have built its menu with the add action first: value(0) on an empty action
    // list gives a null pointer, which setText can't be called on.
    m_list->ContextMenu()->actions().value(0)->setText(QStringLiteral("加入联系人名单"));
    resultsLayout->addWidget(m_list);
    layout->addWidget(results, 1);
    auto* buttons = new QHBoxLayout;
    m_wait = new QLabel(QStringLiteral("正在查找……"), this);
    m_wait->setObjectName(QStringLiteral("aniWait"));
    m_wait->hide();
    buttons->addWidget(m_wait);
    buttons->addStretch(1);
    m_search = new QPushButton(QStringLiteral("开始查找"), this);
    m_search->setObjectName(QStringLiteral("btnSearch"));
    // As the default button it also answers Enter, so the keyword can be typed and searched
    // without the mouse.
    m_search->setDefault(true);
    m_addUser = new QPushButton(QStringLiteral("加入联系人名单"), this);
    m_addUser->setObjectName(QStringLiteral("btnAddUser"));
    // Stays off until ResultsCallback has rows to add.
    m_addUser->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(m_search);
    buttons->addWidget(m_addUser);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_search, &QPushButton::clicked, this, &TFrmUserSearch::Search);
    connect(m_addUser, &QPushButton::clicked, m_list, &TJUDResultView::AddSelected);
    connect(cancel, &QPushButton::clicked, this, [this] { Done(2); });
}

TFrmUserSearch::~TFrmUserSearch() = default;

// Locks or unlocks the keyword, the check boxes and the search button together, so the user can
// neither edit the form nor start a second search while one is out.
void TFrmUserSearch::EnableConditions(bool on)
{
    m_conditions->setEnabled(on);
    m_search->setEnabled(on);
}

// Builds the form from the controls as they are at the moment of the call. With only the name box
// checked, Email goes out as 0, Name as 1 and Username as 0.
std::unique_ptr<TXMLTag> TFrmUserSearch::BuildSearchForm() const
{
    auto x = std::make_unique<TXMLTag>(QStringLiteral("x"));
    x->SetAttribute(QStringLiteral("xmlns"), IMConst::XDataNS);
    x->SetAttribute(QStringLiteral("type"), QStringLiteral("submit"));
    const auto flag = [](const QCheckBox* box) { return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
    AddField(*x, QStringLiteral("Email"), flag(m_email));
    AddField(*x, QStringLiteral("Name"), flag(m_name));
    AddField(*x, QStringLiteral("Username"), flag(m_userName));
    // The keyword goes as typed.
    AddField(*x, QStringLiteral("search"), m_input->text());
    // Tells the receiver which namespace the field names above belong to.
    AddField(*x, QStringLiteral("FORM_TYPE"), kSearchNS);
    return x;
}

void TFrmUserSearch::Search()
{
    // Trimming is for this test only: a keyword of blanks is refused here, but one with blanks
    // around it is sent with them.
    if (m_input->text().trimmed().isEmpty()) {
        TMessagingWindows::Current().ShowToast(QStringLiteral("关键字不能为空，请重新输入"), kToastImage);
        return;
    }
    if (!MainSession)
        return;
    // The callback captures this window, so the request must not outlive it; closeEvent cancels it
    // for that reason.
    TJabberIQ* iq = m_request.Create(*MainSession, kSearchTimeoutSeconds, QStringLiteral("set"), m_service, kSearchNS,
                                     [this](const QString& event, TXMLTag* reply) { ResultsCallback(event, reply); });
    iq->Query()->AppendTag(BuildSearchForm());
    // Differs from the "items" that ResultsCallback compares with, so the reply is read with that
    // flag false.
    m_state = QStringLiteral("xitems");
    m_wait->show();
    EnableConditions(false);
    iq->Send();
}

void TFrmUserSearch::ResultsCallback(const QString& event, TXMLTag* reply)
{
    m_wait->hide();
    EnableConditions(true);
    // Both tests are needed: a timeout arrives as another event, and the reply is dereferenced
    // further down.
    if (event != IMConst::IQReplyEvent || !reply) {
        TMessagingWindows::Current().ShowToast(TPendingIQ::FailureText(event, QStringLiteral("查找超时.")), kToastImage);
        ResetSearch();
        return;
    }
    if (m_list->Results().FillFromReply(*reply, m_state == QStringLiteral("items"), GetVCardFieldCaption) == TJUDResults::Fill::NoRows) {
        m_list->Reload();
        ResetSearch();
        TMessagingWindows::Current().ShowToast(QStringLiteral("没有查到任何结果."), kToastImage);
        return;
    }
    // Set after the fill, which still needed the state of the request.
    m_state = QStringLiteral("add");
    m_list->Reload();
    m_addUser->setEnabled(true);
}

// Back to the state before a search. The keyword and the check boxes are left as they are, so the
// user can correct and retry.
void TFrmUserSearch::ResetSearch()
{
    m_wait->hide();
    EnableConditions(true);
    m_state = QStringLiteral("get_fields");
    Sort() = TJUDResults::SortState();
}

void TFrmUserSearch::closeEvent(QCloseEvent* event)
{
    // Cancelled before the base class closes the window, so a late reply doesn't call into it.
    m_request.Cancel();
    TMivoDialog::closeEvent(event);
}

void ShowUserSearch(const QString& serviceJid)
{
    // The window lives on the stack, so it must not get WA_DeleteOnClose, which would delete it a
    // second time.
    TFrmUserSearch window(serviceJid);
    window.Run();
}
