/*
 * Runs a contact search wizard over the jabber:iq:search protocol. The quick path goes from the
 * type page through an edit page to QuickSearch; the service path, started by StartContactSearch,
 * has GetFields ask a service for its form, FieldsCallback build the inputs and SubmitSearch send
 * them. Both end in FillResults, which loads the result list. m_state records the phase and
 * decides how a reply is read, so it must be set before a request is sent. Requests go through one
 * m_request, which closing cancels.
 */
#include "TfrmJUD.h"

#include "ButtonRow.h"
#include "IMConstants.h"
#include "IMRoutines.h"
#include "TAgents.h"
#include "TJUDResultView.h"
#include "TJabberIQ.h"
#include "TJabberRoster.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TXMLTag.h"
#include "TframeGeneric.h"
#include "TframeTopLabel.h"
#include "TfrmInputPass.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kSearchTimeoutSeconds = 120;
constexpr int kFieldsTimeoutSeconds = 15;
constexpr int kToastImage = 22;
const QString kSearchNS = QStringLiteral("jabber:iq:search");

void Toast(const QString& text)
{
    TMessagingWindows::Current().ShowToast(text, kToastImage);
}

// The href makes QLabel emit linkActivated on a click; its target isn't opened, as external links
// are not enabled.
QLabel* Link(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text), parent);
    label->setObjectName(name);
    return label;
}
} // namespace

// One sort state shared by all wizards: it outlives a window, and ResetSearch puts it back to its
// default for a new search.
TJUDResults::SortState& TfrmJUD::Sort()
{
    static TJUDResults::SortState state;
    return state;
}

TfrmJUD::TfrmJUD(QWidget* parent) : TfrmDockable(parent)
{
    setObjectName(QStringLiteral("frmJUD"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("查找联系人"));
    resize(480, 380);
    auto* layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);

    // Pages are shown by index, so the order of the addWidget calls must match the page constants:
    // type, owner, custom, result, service form.
    auto* type = new QWidget(m_pages);
    auto* typeLayout = new QVBoxLayout(type);
    auto* group = new QGroupBox(QStringLiteral("请选择查找方式"), type);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto* groupLayout = new QVBoxLayout(group);
    m_inside = new QRadioButton(QStringLiteral("企业内部查找"), group);
    m_custom = new QRadioButton(QStringLiteral("自定义查找"), group);
    m_inside->setChecked(true);
    groupLayout->addWidget(m_inside);
    groupLayout->addWidget(m_custom);
    typeLayout->addWidget(group);
    typeLayout->addStretch(1);
    m_pages->addWidget(type);

    // Builds a page of edits from pairs of number and caption. Number n goes to m_edits[n - 1], so
    // {5, ...} fills slot 4, and QuickSearch relies on these slots.
    const auto editPage = [this](std::initializer_list<std::pair<int, const char*>> edits) {
        auto* page = new QWidget(m_pages);
        auto* form = new QFormLayout(page);
        for (const auto& [n, caption] : edits) {
            auto* edit = new QLineEdit(page);
            edit->setObjectName(QStringLiteral("LabeledEdit%1").arg(n));
            form->addRow(QString::fromUtf8(caption), edit);
            m_edits[n - 1] = edit;
        }
        m_pages->addWidget(page);
    };
    // The slots must exist before editPage assigns by index, since the pages fill them out of
    // order.
    for (int i = 0; i < 7; ++i)
        m_edits << nullptr;
    editPage({{5, "通过姓名查找"}, {6, "通过昵称查找"}, {7, "通过邮件地址查找"}});
    editPage({{1, "要查找的企业(必填)"}, {2, "通过姓名查找"}, {3, "通过昵称查找"}, {4, "通过邮件地址查找"}});

    auto* result = new QWidget(m_pages);
    auto* resultLayout = new QVBoxLayout(result);
    m_list = new TJUDResultView(Sort(), result);
    // Evaluated when the list asks, so it follows the user's choice; m_cboGroup is created further
    // down and must exist by then.
    m_list->Group = [this] { return m_cboGroup->currentText(); };
    resultLayout->addWidget(m_list, 1);
    auto* add = new QPushButton(QStringLiteral("加入联系人名单"), result);
    add->setObjectName(QStringLiteral("Button1"));
    connect(add, &QPushButton::clicked, m_list, &TJUDResultView::AddSelected);
    resultLayout->addWidget(add, 0, Qt::AlignRight);
    m_pages->addWidget(result);

    auto* custom = new QWidget(m_pages);
    auto* customLayout = new QVBoxLayout(custom);
    m_select = new QLabel(QStringLiteral("选择查找服务:"), custom);
    m_select->setObjectName(QStringLiteral("lblSelect"));
    auto* serviceRow = new QHBoxLayout;
    m_cboJID = new QComboBox(custom);
    m_cboJID->setObjectName(QStringLiteral("cboJID"));
    m_cboJID->setEditable(true);
    m_action = new QPushButton(QStringLiteral("开始"), custom);
    m_action->setObjectName(QStringLiteral("btnAction"));
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (m_state == QStringLiteral("get_fields"))
            GetFields();
    });
    serviceRow->addWidget(m_select);
    serviceRow->addWidget(m_cboJID, 1);
    serviceRow->addWidget(m_action);
    customLayout->addLayout(serviceRow);
    m_instructions = new QLabel(custom);
    m_instructions->setObjectName(QStringLiteral("lblInstructions"));
    m_instructions->setWordWrap(true);
    m_instructions->hide();
    customLayout->addWidget(m_instructions);
    m_fieldsPanel = new QWidget(custom);
    m_fieldsPanel->setObjectName(QStringLiteral("pnlFields"));
    m_fields = new QVBoxLayout(m_fieldsPanel);
    m_fields->setContentsMargins(0, 0, 0, 0);
    m_waitText = new QLabel(QStringLiteral("　　正在等待服务器返回信息……"), m_fieldsPanel);
    m_waitText->setObjectName(QStringLiteral("Label6"));
    m_waitText->hide();
    // The wait label lives in the same layout as the search inputs; ClearFields spares it and
    // SubmitSearch passes over it.
    m_fields->addWidget(m_waitText);
    customLayout->addWidget(m_fieldsPanel);
    customLayout->addStretch(1);
    m_wait = new QLabel(QStringLiteral("正在查找……"), custom);
    m_wait->setObjectName(QStringLiteral("lblWait"));
    m_wait->hide();
    customLayout->addWidget(m_wait);
    auto* groupRow = new QHBoxLayout;
    m_cboGroup = new QComboBox(custom);
    m_cboGroup->setObjectName(QStringLiteral("cboGroup"));
    QLabel* newGroup = Link(QStringLiteral("Add a new Group"), QStringLiteral("lblAddGrp"), custom);
    QLabel* again = Link(QStringLiteral("Search Again"), QStringLiteral("Label1"), custom);
    connect(newGroup, &QLabel::linkActivated, this, &TfrmJUD::lblAddGrpClick);
    // Clears the old form and sorting, then asks the service still in the combo box for its
    // fields.
    connect(again, &QLabel::linkActivated, this, [this] {
        ResetSearch();
        GetFields();
    });
    groupRow->addWidget(m_cboGroup, 1);
    groupRow->addWidget(newGroup);
    groupRow->addWidget(again);
    customLayout->addLayout(groupRow);
    m_pages->addWidget(custom);

    m_prev = NamedButton(QStringLiteral("＜上一步(&P)"), QStringLiteral("btnprv"), this);
    m_next = NamedButton(QStringLiteral("下一步(&N)＞"), QStringLiteral("btnNext"), this);
    QPushButton* cancel = NamedButton(QStringLiteral("取消(&C)"), QStringLiteral("btnCancel"), this);
    layout->addLayout(ButtonRow({m_prev, m_next, cancel}));
    connect(m_prev, &QPushButton::clicked, this, &TfrmJUD::btnPrevClick);
    connect(m_next, &QPushButton::clicked, this, &TfrmJUD::btnNextClick);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    FillGroups();
    ShowPage(tbsType);
    FinishCreate();
}

TfrmJUD::~TfrmJUD() = default;

int TfrmJUD::CurrentPage() const
{
    return m_pages->currentIndex();
}

QLineEdit* TfrmJUD::LabeledEdit(int n) const
{
    // n counts from 1; a number out of range gives null from value().
    return m_edits.value(n - 1);
}

QRadioButton* TfrmJUD::Choice(int item) const
{
    return item == 0 ? m_inside : m_custom;
}

void TfrmJUD::SetButtons(int page)
{
    // Back is off on the two entry pages. Next is off on the result page until FillResults has
    // rows to show, and then closes the wizard.
    m_prev->setEnabled(page != tbsType && page != TabSheet1);
    m_next->setEnabled(page != tbsResult);
    m_next->setText(page == tbsResult ? QStringLiteral("完成(&F)") : QStringLiteral("下一步(&N)"));
}

void TfrmJUD::ShowPage(int page)
{
    m_pages->setCurrentIndex(page);
    SetButtons(page);
}

void TfrmJUD::btnNextClick()
{
    const int page = CurrentPage();
    // Remembers where the user came from. The result page isn't recorded, so Back from there
    // returns to the form that was sent.
    if (page != tbsResult)
        m_backPage = page;
    switch (page) {
    case tbsType:
        ShowPage(m_inside->isChecked() ? tbsOwner : tbsCustom);
        break;
    case tbsOwner:
    case tbsCustom:
        if (page == tbsCustom && m_edits[0]->text().trimmed().isEmpty()) {
            Toast(QStringLiteral("请输入要查找的企业！"));
            return;
        }
        ShowPage(tbsResult);
        m_list->Results().Clear();
        m_list->Reload();
        // Must precede QuickSearch: it sets m_state to "get_fields" and hides the wait label, both
        // of which QuickSearch then changes for the running search.
        ResetSearch();
        QuickSearch(page == tbsOwner ? 0 : 1);
        break;
    case tbsResult:
        close();
        break;
    case TabSheet1:
        // The result page is shown first; SubmitSearch goes back to the form if an input is
        // invalid.
        ShowPage(tbsResult);
        SubmitSearch();
        break;
    }
}

void TfrmJUD::btnPrevClick()
{
    // After an inside search, Back from the results goes to tbsOwner and m_backPage becomes
    // tbsType, so a second Back reaches the first page. TabSheet1 lies after tbsResult and leaves
    // m_backPage alone.
    const int back = m_backPage;
    if (back < tbsResult)
        m_backPage = tbsType;
    m_pages->setCurrentIndex(back);
    SetButtons(back == TabSheet1 ? tbsType : back);
    // SubmitSearch has deleted the inputs, so the form is fetched again.
    if (back == TabSheet1)
        GetFields();
}

void TfrmJUD::QuickSearch(int mode)
{
    if (!MainSession)
        return;
    const QString domain = mode == 0 ? MainSession->Server() : m_edits[0]->text();
    // The inside search reads slots 4 to 6 (name, nick, email on the owner page), the custom
    // search slots 1 to 3, with slot 0 holding the domain.
    const int first = mode == 0 ? 4 : 1;
    TJabberIQ* iq = m_request.Create(*MainSession, kSearchTimeoutSeconds, QStringLiteral("set"), QStringLiteral("user.") + domain, kSearchNS,
                                     [this](const QString& event, TXMLTag* reply) { QuickResultsCallback(event, reply); });
    const QStringList names{QStringLiteral("name"), QStringLiteral("nick"), QStringLiteral("email")};
    if (!domain.isEmpty())
        iq->Query()->AddBasicTag(QStringLiteral("domain"), domain);
    for (int i = 0; i < 3; ++i)
        if (!m_edits[first + i]->text().isEmpty())
            iq->Query()->AddBasicTag(names[i], m_edits[first + i]->text());
    // Tells FillResults which kind of reply is coming; set before Send, as the callback reads it.
    m_state = QStringLiteral("items");
    ClearFields();
    m_wait->show();
    iq->Send();
}

// Common end of both searches. It returns true when rows were loaded; otherwise the user gets a
// toast and the wizard is reset for another try.
bool TfrmJUD::FillResults(const QString& event, TXMLTag* reply)
{
    m_wait->hide();
    if (event != IMConst::IQReplyEvent || !reply) {
        m_state = QStringLiteral("get_fields");
        Toast(TPendingIQ::FailureText(event, QStringLiteral("查找超时.")));
        ResetSearch();
        return false;
    }
    // m_state must still have its value from sending here: "items" passes true, "xitems" from a
    // data form passes false.
    if (m_list->Results().FillFromReply(*reply, m_state == QStringLiteral("items")) == TJUDResults::Fill::NoRows) {
        m_state = QStringLiteral("get_fields");
        m_list->Reload();
        ResetSearch();
        Toast(QStringLiteral("没有查到任何结果."));
        return false;
    }
    m_list->Reload();
    m_state = QStringLiteral("add");
    // SetButtons disabled Next on this page; with results it becomes the way to finish.
    m_next->setEnabled(true);
    return true;
}

void TfrmJUD::QuickResultsCallback(const QString& event, TXMLTag* reply)
{
    FillResults(event, reply);
}

void TfrmJUD::ResultsCallback(const QString& event, TXMLTag* reply)
{
    if (event != IMConst::IQReplyEvent)
        m_waitText->hide();
    if (!FillResults(event, reply))
        return;
    m_select->hide();
    m_instructions->hide();
    m_cboJID->hide();
    m_action->setText(QStringLiteral("添加联系人"));
}

void TfrmJUD::GetFields()
{
    if (!MainSession)
        return;
    m_waitText->show();
    m_state = QStringLiteral("fields");
    m_list->Results().Clear();
    m_list->Reload();
    m_wait->show();
    m_action->setText(QStringLiteral("停止"));
    const QString service = m_cboJID->currentText();
    m_request.Create(*MainSession, kFieldsTimeoutSeconds, QStringLiteral("get"), service, kSearchNS,
                     [this](const QString& event, TXMLTag* reply) { FieldsCallback(event, reply); })
        ->Send();
}

// Builds the inputs from the service's answer. A jabber:x:data form takes precedence and gives
// TframeGeneric frames; otherwise the usable children of the query become TframeTopLabel frames.
void TfrmJUD::FieldsCallback(const QString& event, TXMLTag* reply)
{
    m_state = QStringLiteral("search");
    m_wait->hide();
    m_waitText->hide();
    m_action->setText(QStringLiteral("查找联系人"));
    // Locked while the form is up, because SubmitSearch sends to the address in this box, which
    // must be the service that gave the form.
    m_cboJID->setEnabled(false);
    if (event != IMConst::IQReplyEvent || !reply || reply->GetAttribute(QStringLiteral("type")) == QStringLiteral("error")) {
        Toast(TPendingIQ::FailureText(event, QStringLiteral("无法连接搜索服务.")));
        ResetSearch();
        return;
    }
    m_instructions->show();
    ClearFields();
    if (const TXMLTag* x = reply->QueryXPTag(QStringLiteral("/iq/query/x[@xmlns=\"jabber:x:data\"]"))) {
        m_state = QStringLiteral("xsearch");
        if (const TXMLTag* ins = x->GetFirstTag(QStringLiteral("instructions")))
            m_instructions->setText(CollapseLines(ins->Data()));
        QFont font = this->font();
        // One point smaller than the window's font, but at least 1: pointSize() is -1 for a font
        // sized in pixels, and setPointSize() rejects values below 1.
        font.setPointSize(std::max(1, font.pointSize() - 1));
        int index = 0;
        for (const TXMLTag* field : x->QueryTags(QStringLiteral("field"))) {
            auto* frame = new TframeGeneric(m_fieldsPanel);
            frame->setObjectName(QStringLiteral("xDataFrame%1").arg(index++));
            frame->setFont(font);
            frame->resize(m_fieldsPanel->width(), frame->height());
            frame->Render(*field);
            m_fields->addWidget(frame);
            frame->show();
        }
    } else if (const TXMLTag* query = reply->QueryXPTag(QStringLiteral("/iq/query"))) {
        for (const TXMLTag* element : query->ChildTags()) {
            const QString name = element->GetName();
            if (name == QStringLiteral("instructions")) {
                m_instructions->setText(element->Data());
                continue;
            }
            if (name == QStringLiteral("key") || !element->GetAttribute(QStringLiteral("xmlns")).isEmpty())
                continue;
            auto* frame = new TframeTopLabel(m_fieldsPanel);
            frame->setObjectName(QStringLiteral("frame_") + name);
            // SubmitSearch uses this as the tag name of the value.
            frame->Field = name;
            frame->lbl()->setText(GetVCardFieldCaption(name));
            if (name == QStringLiteral("password"))
                frame->txtData()->setEchoMode(QLineEdit::Password);
            m_fields->addWidget(frame);
            frame->show();
            m_legacyFields << name;
        }
        if (auto* first = m_fieldsPanel->findChild<TframeTopLabel*>())
            first->txtData()->setFocus();
    }
    // StartContactSearch disabled Next until there is a form to submit.
    m_next->setEnabled(true);
}

void TfrmJUD::SubmitSearch()
{
    if (!MainSession)
        return;
    TJabberIQ* iq = m_request.Create(*MainSession, kSearchTimeoutSeconds, QStringLiteral("set"), m_cboJID->currentText(), kSearchNS,
                                     [this](const QString& event, TXMLTag* reply) { ResultsCallback(event, reply); });
    TXMLTag* x = nullptr;
    const bool xsearch = m_state == QStringLiteral("xsearch");
    if (xsearch) {
        x = iq->Query()->AddTag(QStringLiteral("x"));
        x->SetAttribute(QStringLiteral("xmlns"), IMConst::XDataNS);
        x->SetAttribute(QStringLiteral("type"), QStringLiteral("submit"));
    }
    bool valid = true;
    // The layout also holds the wait label, which matches neither cast. Plain edits that are empty
    // are skipped.
    for (int i = 0; i < m_fields->count(); ++i) {
        QWidget* widget = m_fields->itemAt(i)->widget();
        if (auto* legacy = qobject_cast<TframeTopLabel*>(widget)) {
            if (!legacy->txtData()->text().isEmpty())
                iq->Query()->AddBasicTag(legacy->Field, legacy->txtData()->text());
        } else if (auto* frame = qobject_cast<TframeGeneric*>(widget)) {
            // IsValid() stands first so that it runs for each frame even after one has failed, and
            // each bad label gets marked.
            valid = frame->IsValid() && valid;
            if (valid && x)
                if (auto field = frame->GetXML())
                    x->AppendTag(std::move(field));
        }
    }
    if (!valid) {
        // The invalid labels are red; the page stays.
        m_request.Cancel();
        // Puts back the form that btnNextClick had switched away from; m_state and the inputs are
        // untouched, so the user can correct them and go on.
        ShowPage(TabSheet1);
        return;
    }
    m_state = xsearch ? QStringLiteral("xitems") : QStringLiteral("items");
    // The values are already in the request, so the inputs can go.
    ClearFields();
    m_instructions->hide();
    m_wait->show();
    m_action->setText(QStringLiteral("停止"));
    iq->Send();
}

void TfrmJUD::ClearFields()
{
    // Runs from the end because takeAt shifts later entries. The layout item and its widget are
    // freed separately, as deleting a QWidgetItem leaves the widget alive.
    for (int i = m_fields->count() - 1; i >= 0; --i) {
        QWidget* widget = m_fields->itemAt(i)->widget();
        if (widget && widget != m_waitText) {
            delete m_fields->takeAt(i);
            delete widget;
        }
    }
    m_legacyFields.clear();
}

void TfrmJUD::ResetSearch()
{
    m_wait->hide();
    m_select->show();
    m_cboJID->show();
    m_cboJID->setEnabled(true);
    m_action->setText(QStringLiteral("开始"));
    m_state = QStringLiteral("get_fields");
    Sort() = TJUDResults::SortState();
    ClearFields();
}

QString TfrmJUD::SelectedJid() const
{
    return m_list->SelectedJid();
}

void TfrmJUD::FillGroups()
{
    m_cboGroup->clear();
    if (!MainSession)
        return;
    QStringList groups = MainSession->Roster().Groups;
    RemoveReservedGroups(groups, *MainSession);
    m_cboGroup->addItems(groups);
    // findText gives -1 for a default group that is gone or reserved; the box then keeps its first
    // entry.
    const int preferred = m_cboGroup->findText(MainSession->Prefs().GetString(QStringLiteral("roster_default")));
    if (preferred >= 0)
        m_cboGroup->setCurrentIndex(preferred);
}

void TfrmJUD::lblAddGrpClick()
{
    QString name = QStringLiteral("新建组");
    // MainSession is tested after the modal box has closed, since it may have gone while the box
    // was open.
    if (!ShowInputBox(QStringLiteral("新组"), QStringLiteral("输入新的组名: "), name, false) || !MainSession)
        return;
    MainSession->Roster().AddGroup(name);
    FillGroups();
}

void TfrmJUD::closeEvent(QCloseEvent* event)
{
    // The callbacks capture this, and the window is deleted on close, so a pending request must
    // not outlive it.
    m_request.Cancel();
    TfrmDockable::closeEvent(event);
}

namespace {
TfrmJUD* CreateWizard()
{
    auto* wizard = new TfrmJUD;
    // Without a session or an agents list the wizard is still made, with no services to choose
    // from.
    if (MainSession)
        if (const TAgents* agents = MainSession->FirstAgentsList())
            for (int i = 0; i < agents->Count(); ++i)
                if (const TAgentItem* agent = agents->GetAgent(i); agent && agent->Search)
                    wizard->cboJID()->addItem(agent->JID);
    return wizard;
}
} // namespace

TfrmJUD* ShowContactSearch()
{
    TfrmJUD* wizard = CreateWizard();
    ShowDockable(wizard);
    return wizard;
}

TfrmJUD* StartContactSearch(const QString& serviceJid)
{
    TfrmJUD* wizard = CreateWizard();
    wizard->ShowPage(TfrmJUD::TabSheet1);
    wizard->btnPrev()->setEnabled(false);
    wizard->btnNext()->setEnabled(false);
    ShowDockable(wizard);
    // Set before GetFields, which reads the service from this box. Without an address the first
    // listed service is used.
    if (!serviceJid.isEmpty())
        wizard->cboJID()->setCurrentText(serviceJid);
    else if (wizard->cboJID()->count() > 0)
        wizard->cboJID()->setCurrentIndex(0);
    wizard->GetFields();
    return wizard;
}
