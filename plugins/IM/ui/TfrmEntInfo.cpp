/*
 * Shows one enterprise's directory entry on two pages and, depending on the mode, lets the user
 * edit it. Refresh and btnModifyClick each send a request through m_request and switch the buttons
 * off; the matching callback switches them on again and shows the outcome. Edits are found by
 * object name, and one table pairs those names with the wire names, so filling and saving use the
 * same list. The three functions at the end create a form for their mode, supply its data where
 * there is any, and show it.
 */
#include "TfrmEntInfo.h"

#include "ButtonRow.h"
#include "EnterpriseChoices.h"
#include "IMConstants.h"
#include "TJabberIQ.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TXMLTag.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
constexpr int kEntryTimeoutSeconds = 30;
const QString kSearchNS = QStringLiteral("jabber:iq:search");
const QString kRegisterNS = QStringLiteral("jabber:iq:register");

constexpr auto Toast = &EnterpriseChoices::Toast;

// The object name is the key Edit looks up later, so it must match the names used in kSavedEdits
// and in the calls to Edit.
QLineEdit* LabeledEdit(QFormLayout* form, const char* name, const QString& caption)
{
    auto* edit = new QLineEdit(form->parentWidget());
    edit->setObjectName(QString::fromLatin1(name));
    form->addRow(caption, edit);
    return edit;
}

// The edits by wire name, in the order a save sends them (after "cid").
constexpr std::pair<const char*, const char*> kSavedEdits[] = {
    {"company", "lbledtCompany"}, {"service", "lbledtService"}, {"person", "lbledtPerson"},
    {"tel", "lbledtTel"},         {"fax", "lbledtFax"},         {"city", "lbledtCity"},
    {"street", "lbledtStreet"},   {"postcode", "lbledtPostcode"}, {"url", "lbledtURL"},
};
} // namespace

TfrmEntInfo::TfrmEntInfo(Mode mode, const QString& tradeFile, QWidget* parent) : TfrmDockable(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("frmEntInfo"));
    // The form deletes itself once closed, so a pointer returned by the Show functions must not be
    // used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("企业信息"));
    resize(460, 420);
    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    auto* basic = new QWidget(m_pages);
    basic->setObjectName(QStringLiteral("tabBasic"));
    auto* basicForm = new QFormLayout(basic);
    LabeledEdit(basicForm, "lbledtCompany", QStringLiteral("企业名称"));
    LabeledEdit(basicForm, "lbledtTel", QStringLiteral("电话"));
    LabeledEdit(basicForm, "lbledtFax", QStringLiteral("传真"));
    LabeledEdit(basicForm, "lbledtPerson", QStringLiteral("法人代表"));
    m_choices = new EnterpriseChoices(this, tradeFile);
    basicForm->addRow(QStringLiteral("省份/地区"), m_choices->Province());
    LabeledEdit(basicForm, "lbledtCity", QStringLiteral("市/县"));
    LabeledEdit(basicForm, "lbledtStreet", QStringLiteral("街道地址"));
    LabeledEdit(basicForm, "lbledtPostcode", QStringLiteral("邮政编码"));
    // Not part of kSavedEdits: ShowInfo fills it separately, and a save sends the session's server
    // instead of this text.
    LabeledEdit(basicForm, "lbledtDomain", QStringLiteral("企业域"))->setReadOnly(true);
    m_pages->addTab(basic, QStringLiteral("基本信息"));
    auto* business = new QWidget(m_pages);
    business->setObjectName(QStringLiteral("tabBusiness"));
    auto* businessForm = new QFormLayout(business);
    m_content = new QTextEdit(business);
    m_content->setObjectName(QStringLiteral("TntMemContent"));
    m_content->setAcceptRichText(false);
    businessForm->addRow(QStringLiteral("公司介绍"), m_content);
    businessForm->addRow(QStringLiteral("经营模式"), m_choices->Mode());
    businessForm->addRow(QStringLiteral("行业大类"), m_choices->Trade());
    businessForm->addRow(QStringLiteral("行业小类"), m_choices->Subtrade());
    LabeledEdit(businessForm, "lbledtService", QStringLiteral("主营产品"));
    LabeledEdit(businessForm, "lbledtURL", QStringLiteral("企业网站"));
    m_pages->addTab(business, QStringLiteral("商务信息"));
    layout->addWidget(m_pages, 1);

    m_modify = NamedButton(QStringLiteral("修改"), QStringLiteral("btnModify"), this);
    m_close = NamedButton(QStringLiteral("关闭"), QStringLiteral("btnClose"), this);
    m_refresh = NamedButton(QStringLiteral("刷新"), QStringLiteral("btnRefresh"), this);
    layout->addLayout(ButtonRow({m_refresh, m_modify, m_close}));
    connect(m_modify, &QPushButton::clicked, this, &TfrmEntInfo::btnModifyClick);
    connect(m_refresh, &QPushButton::clicked, this, &TfrmEntInfo::Refresh);
    switch (mode) {
    case Mode::Own:
        connect(m_close, &QPushButton::clicked, this, &QWidget::close);
        break;
    // Registering has a single button: the close button is relabelled and saves, and the form
    // closes itself when SaveCallback sees success.
    case Mode::Register:
        m_modify->hide();
        m_refresh->hide();
        m_close->setText(QStringLiteral("确定"));
        connect(m_close, &QPushButton::clicked, this, &TfrmEntInfo::btnModifyClick);
        break;
    case Mode::View:
        m_modify->hide();
        // findChildren returns just the edits that exist at this moment, so this has to run after
        // both pages are built.
        for (QLineEdit* edit : findChildren<QLineEdit*>())
            edit->setReadOnly(true);
        m_content->setReadOnly(true);
        m_choices->SetEnabled(false);
        connect(m_close, &QPushButton::clicked, this, &QWidget::close);
        break;
    }
    // Comes last so that the saved position is applied after the initial size set above.
    FinishCreate();
}

TfrmEntInfo::~TfrmEntInfo() = default;

// Gives nullptr for an unknown name, and callers use the result unchecked, so a renamed edit must
// be renamed in every lookup too.
QLineEdit* TfrmEntInfo::Edit(const QString& name) const
{
    return findChild<QLineEdit*>(name);
}

void TfrmEntInfo::EnableButtons(bool on)
{
    m_refresh->setEnabled(on);
    m_modify->setEnabled(on);
    // In Register mode this button saves, so it is blocked during a request as well; in the other
    // modes it stays usable for leaving.
    if (m_mode == Mode::Register)
        m_close->setEnabled(on);
}

// Looks up the entry by m_info.jid, which therefore must be set before the call. The type is "set"
// because jabber:iq:search submits a search that way; "get" asks for the available fields.
void TfrmEntInfo::Refresh()
{
    if (!MainSession)
        return;
    TJabberIQ* iq = m_request.Create(*MainSession, kEntryTimeoutSeconds, QStringLiteral("set"), EnterpriseDirectoryJid(MainSession->Server()),
                                     kSearchNS, [this](const QString& event, TXMLTag* reply) { RefreshCallback(event, reply); });
    iq->Query()->AddBasicTag(QStringLiteral("cid"), m_info.jid);
    // Switched off before sending, so that the callback is what switches them on again, and a
    // second request cannot be started from the buttons meanwhile.
    EnableButtons(false);
    iq->Send();
}

void TfrmEntInfo::RefreshCallback(const QString& event, TXMLTag* reply)
{
    // Done before the checks, so that every outcome, a timeout included, leaves the form usable.
    EnableButtons(true);
    if (event != IMConst::IQReplyEvent || !reply) {
        Toast(TPendingIQ::FailureText(event, QStringLiteral("查询超时")));
        return;
    }
    std::vector<TEnterpriseInfo> entries = ReadEnterprises(*reply);
    // An empty result keeps the fields and m_info as they were; of several entries, the first is
    // taken.
    if (entries.empty()) {
        Toast(QStringLiteral("没有找到符合条件的企业！"));
        return;
    }
    m_info = std::move(entries.front());
    ShowInfo(m_info);
}

void TfrmEntInfo::ShowInfo(const TEnterpriseInfo& entry)
{
    // The fields are read through a copy, so the caller's entry stays untouched. Field's result is
    // dereferenced directly, so each wire name in kSavedEdits must be one it knows.
    TEnterpriseInfo shown = entry;
    for (const auto& [wire, name] : kSavedEdits)
        Edit(QString::fromLatin1(name))->setText(*shown.Field(QString::fromLatin1(wire)));
    m_content->setPlainText(entry.content);
    // The own entry always lives on the own server.
    const bool own = !m_modify->isHidden();
    Edit(QStringLiteral("lbledtDomain"))->setText(own && MainSession ? MainSession->Server() : entry.domain);
    m_choices->Show(entry.province, entry.mode, entry.trade, entry.subtrade);
}

// Serves the modify button and, in Register mode, the confirm button. Only an empty company name
// is refused; other edits are sent even when blank.
void TfrmEntInfo::btnModifyClick()
{
    if (Edit(QStringLiteral("lbledtCompany"))->text().isEmpty()) {
        Toast(QStringLiteral("企业名称不能为空！"));
        return;
    }
    if (!MainSession)
        return;
    TJabberIQ* iq = m_request.Create(*MainSession, kEntryTimeoutSeconds, QStringLiteral("set"), EnterpriseDirectoryJid(MainSession->Server()),
                                     kRegisterNS, [this](const QString& event, TXMLTag* reply) { SaveCallback(event, reply); });
    TXMLTag* query = iq->Query();
    // The entry is saved under the session's own bare JID, whatever m_info holds.
    query->AddBasicTag(QStringLiteral("cid"), MainSession->BareJID());
    for (const auto& [wire, name] : kSavedEdits)
        query->AddBasicTag(QString::fromLatin1(wire), Edit(QString::fromLatin1(name))->text());
    query->AddBasicTag(QStringLiteral("content"), m_content->toPlainText());
    query->AddBasicTag(QStringLiteral("domain"), MainSession->Server());
    m_choices->AddChosen(*query, {"province", "mode", "trade", "subtrade"});
    EnableButtons(false);
    iq->Send();
}

void TfrmEntInfo::SaveCallback(const QString& event, TXMLTag* reply)
{
    EnableButtons(true);
    // An error answer also arrives as a reply event, so the type attribute has to be "result"
    // before the save counts as done.
    if (event == IMConst::IQReplyEvent && reply && reply->GetAttribute(QStringLiteral("type")) == QStringLiteral("result")) {
        Toast(QStringLiteral("修改企业信息成功！"));
        // The registration is done once the directory took it.
        if (m_mode == Mode::Register)
            close();
        return;
    }
    Toast(TPendingIQ::FailureText(event, QStringLiteral("无法修改企业信息！")));
}

void TfrmEntInfo::closeEvent(QCloseEvent* event)
{
    // The pending callback captures this, and the form is deleted after closing, so the request is
    // cancelled first.
    m_request.Cancel();
    TfrmDockable::closeEvent(event);
}

namespace {
// Created without a parent; closing the form is what frees it.
TfrmEntInfo* Open(TfrmEntInfo::Mode mode, const QString& caption)
{
    auto* form = new TfrmEntInfo(mode, TradeClassFile::DefaultPath());
    form->setWindowTitle(caption);
    return form;
}
} // namespace

TfrmEntInfo* ShowMyEntInfo()
{
    if (!MainSession)
        return nullptr;
    TfrmEntInfo* form = Open(TfrmEntInfo::Mode::Own, QStringLiteral("本企业信息"));
    // Refresh sends this JID as "cid", so it is set first. The form appears at once and is filled
    // when the reply comes.
    form->Info().jid = MainSession->BareJID();
    form->Refresh();
    form->show();
    return form;
}

TfrmEntInfo* ShowRegisterEnt()
{
    TfrmEntInfo* form = Open(TfrmEntInfo::Mode::Register, QStringLiteral("请注册企业信息"));
    form->show();
    return form;
}

// Sends no request: the caller's entry is stored and shown as it is.
TfrmEntInfo* ShowEntInfo(const TEnterpriseInfo& entry)
{
    TfrmEntInfo* form = Open(TfrmEntInfo::Mode::View, QStringLiteral("企业信息"));
    form->Info() = entry;
    form->ShowInfo(entry);
    form->show();
    return form;
}
