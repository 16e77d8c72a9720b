/*
 * Runs a three-page wizard: conditions go to the enterprise directory, the answer fills a table,
 * and the chosen row's domain is then asked for its users. btnNextClick drives the steps. A search
 * only sends its query; the matching callback fills the page when the answer comes, or shows a
 * toast on failure. Both searches share m_request and the waiting label. Table rows and m_entries
 * are tied by index, so they have to be filled together and in the same order.
 */
#include "TfrmFindEnt.h"

#include "ButtonRow.h"
#include "EnterpriseChoices.h"
#include "IMConstants.h"
#include "TJUDResultView.h"
#include "TJabberIQ.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TXMLTag.h"
#include "TfrmEntInfo.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kEnterpriseTimeoutSeconds = 30;
constexpr int kUsersTimeoutSeconds = 120;
const QString kSearchNS = QStringLiteral("jabber:iq:search");
const QString kNextCaption = QStringLiteral("下一步(&N)＞");

constexpr auto Toast = &EnterpriseChoices::Toast;

// The page is appended, so the order of the calls sets its index, and btnNextClick compares that
// index with the Page values.
QWidget* AddPage(QStackedWidget* pages, const char* name, const QString& caption)
{
    auto* page = new QWidget(pages);
    page->setObjectName(QString::fromLatin1(name));
    page->setWindowTitle(caption);
    pages->addWidget(page);
    return page;
}
} // namespace

// One state for the whole process: it outlives the window, which deletes itself on close, so the
// next wizard is handed the same state.
TJUDResults::SortState& TfrmFindEnt::Sort()
{
    static TJUDResults::SortState state;
    return state;
}

TfrmFindEnt::TfrmFindEnt(const QString& tradeFile, QWidget* parent) : TfrmDockable(parent)
{
    setObjectName(QStringLiteral("frmFindEnt"));
    // Closing frees the wizard, so pointers to it end there. With application modality show()
    // blocks input to the other windows but still returns at once.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("查找企业"));
    resize(560, 400);
    auto* layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));

    QWidget* search = AddPage(m_pages, "tabSearch", QStringLiteral("查找条件"));
    auto* form = new QFormLayout(search);
    form->addRow(new QLabel(QStringLiteral("查找条件"), search));
    m_company = new QLineEdit(search);
    m_company->setObjectName(QStringLiteral("lbledtCompany"));
    form->addRow(QStringLiteral("企业名称"), m_company);
    m_service = new QLineEdit(search);
    m_service->setObjectName(QStringLiteral("lbledtService"));
    form->addRow(QStringLiteral("主营产品"), m_service);
    m_choices = new EnterpriseChoices(search, tradeFile);
    form->addRow(QStringLiteral("经营模式"), m_choices->Mode());
    form->addRow(QStringLiteral("行业大类"), m_choices->Trade());
    form->addRow(QStringLiteral("行业小类"), m_choices->Subtrade());
    form->addRow(QStringLiteral("省份/地区"), m_choices->Province());

    QWidget* result = AddPage(m_pages, "tabResult", QStringLiteral("查询结果"));
    auto* resultLayout = new QVBoxLayout(result);
    resultLayout->addWidget(new QLabel(QStringLiteral("查询结果"), result));
    m_enterprises = new QTreeWidget(result);
    m_enterprises->setObjectName(QStringLiteral("lvEnt"));
    m_enterprises->setRootIsDecorated(false);
    m_enterprises->setHeaderLabels({QStringLiteral("企业名称"), QStringLiteral("主营产品/服务"), QStringLiteral("经营模式"),
                                    QStringLiteral("行业"), QStringLiteral("子行业"), QStringLiteral("电话")});
    for (int column = 0; column < m_enterprises->columnCount(); ++column)
        m_enterprises->setColumnWidth(column, 86);
    resultLayout->addWidget(m_enterprises, 1);

    QWidget* users = AddPage(m_pages, "tabUsers", QStringLiteral("企业用户"));
    auto* usersLayout = new QVBoxLayout(users);
    usersLayout->addWidget(new QLabel(QStringLiteral("企业用户"), users));
    m_users = new TJUDResultView(Sort(), users);
    m_users->setObjectName(QStringLiteral("lvUsers"));
    m_users->Group = [] { return QStringLiteral("其他联系人"); };
    // The users are listed as they come: no column sorting here.
    disconnect(m_users->header(), &QHeaderView::sectionClicked, m_users, nullptr);
    // The positions count on the order of the actions in the menu of TJUDResultView: the first
    // gets a new caption, the second stays as it is, and those from index 2 on are hidden. At
    // least one action is needed, since value(0) of an empty list is null.
    const QList<QAction*> commands = m_users->ContextMenu()->actions();
    commands.value(0)->setText(QStringLiteral("加入联系人名单"));
    for (int i = 2; i < commands.size(); ++i)
        commands[i]->setVisible(false);
    usersLayout->addWidget(m_users, 1);
    m_addUsers = NamedButton(QStringLiteral("加入联系人名单"), QStringLiteral("Button3"), users);
    usersLayout->addLayout(ButtonRow({m_addUsers}));
    layout->addWidget(m_pages, 1);

    m_wait = new QLabel(QStringLiteral("正在查找……"), this);
    m_wait->setObjectName(QStringLiteral("Animate1"));
    m_wait->hide();
    m_prev = NamedButton(QStringLiteral("＜上一步(&P)"), QStringLiteral("btnprv"), this);
    m_prev->setEnabled(false);
    m_next = NamedButton(kNextCaption, QStringLiteral("btnNext"), this);
    auto* cancel = NamedButton(QStringLiteral("关闭(&C)"), QStringLiteral("btnCancel"), this);
    QHBoxLayout* buttons = ButtonRow({m_prev, m_next, cancel});
    buttons->insertWidget(0, m_wait);
    layout->addLayout(buttons);

    connect(m_prev, &QPushButton::clicked, this, &TfrmFindEnt::btnPrvClick);
    connect(m_next, &QPushButton::clicked, this, &TfrmFindEnt::btnNextClick);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    // On the result page Next depends on a selected row, because that row supplies the domain for
    // the user search.
    connect(m_enterprises, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_next->setEnabled(!m_enterprises->selectedItems().isEmpty()); });
    connect(m_enterprises, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { ShowRowInfo(m_enterprises->indexOfTopLevelItem(item)); });
    connect(m_addUsers, &QPushButton::clicked, m_users, &TJUDResultView::AddSelected);
    FinishCreate();
}

TfrmFindEnt::~TfrmFindEnt() = default;

int TfrmFindEnt::CurrentPage() const
{
    return m_pages->currentIndex();
}

// One filled field or one choice is enough; with none the user gets a toast and btnNextClick stays
// on the first page.
bool TfrmFindEnt::CheckConditions()
{
    if (m_company->text().isEmpty() && m_service->text().isEmpty() && !m_choices->AnyChosen()) {
        Toast(QStringLiteral("请输入查询条件！"));
        return false;
    }
    return true;
}

// Moves on by one page and starts the search that fills it; on the last page the same button
// closes the wizard. Old rows are cleared before the page turns, so an earlier answer isn't shown
// while the new one is awaited.
void TfrmFindEnt::btnNextClick()
{
    switch (CurrentPage()) {
    case tabSearch:
        if (!CheckConditions())
            return;
        m_prev->setEnabled(true);
        m_enterprises->clear();
        m_pages->setCurrentIndex(tabResult);
        SearchEnterprises();
        break;
    case tabResult: {
        m_next->setText(QStringLiteral("完成"));
        m_next->setEnabled(true);
        m_prev->setEnabled(true);
        m_users->Results().Clear();
        m_users->Reload();
        m_pages->setCurrentIndex(tabUsers);
        // Turning the page leaves the table's selection alone, so it can still be read here. With
        // no row selected the user page stays empty and nothing is sent.
        const QList<QTreeWidgetItem*> selected = m_enterprises->selectedItems();
        if (!selected.isEmpty()) {
            const int row = m_enterprises->indexOfTopLevelItem(selected.front());
            if (row >= 0 && row < int(m_entries.size()))
                SearchUsers(m_entries[std::size_t(row)].domain);
        }
        break;
    }
    default:
        close();
        break;
    }
}

// Goes back one page without sending anything; the result page still has the rows it had when it
// was left.
void TfrmFindEnt::btnPrvClick()
{
    m_next->setText(kNextCaption);
    m_next->setEnabled(true);
    if (CurrentPage() > tabSearch)
        m_pages->setCurrentIndex(CurrentPage() - 1);
    // Checked after the page has turned: from page 2 to 1 the button stays enabled, from 1 to 0 it
    // is switched off.
    m_prev->setEnabled(CurrentPage() > tabSearch);
}

// Sends only the filled fields, so an empty one puts no condition into the query. Without a
// session nothing is sent and the waiting label isn't shown.
void TfrmFindEnt::SearchEnterprises()
{
    if (!MainSession)
        return;
    TJabberIQ* iq = m_request.Create(*MainSession, kEnterpriseTimeoutSeconds, QStringLiteral("set"), EnterpriseDirectoryJid(MainSession->Server()),
                                     kSearchNS, [this](const QString& event, TXMLTag* reply) { EnterpriseCallback(event, reply); });
    TXMLTag* query = iq->Query();
    if (!m_company->text().isEmpty())
        query->AddBasicTag(QStringLiteral("company"), m_company->text());
    if (!m_service->text().isEmpty())
        query->AddBasicTag(QStringLiteral("service"), m_service->text());
    m_choices->AddChosen(*query, {"mode", "trade", "subtrade", "province"});
    m_wait->show();
    iq->Send();
}

void TfrmFindEnt::EnterpriseCallback(const QString& event, TXMLTag* reply)
{
    // Hidden before the outcome is looked at, so that failures and timeouts clear it too.
    m_wait->hide();
    if (event != IMConst::IQReplyEvent || !reply) {
        Toast(TPendingIQ::FailureText(event, QStringLiteral("查询超时")));
        return;
    }
    std::vector<TEnterpriseInfo> entries = ReadEnterprises(*reply);
    // An empty answer leaves m_entries as it was; btnNextClick has already emptied the table.
    if (entries.empty()) {
        Toast(QStringLiteral("没有找到符合条件的企业！"));
        return;
    }
    m_entries = std::move(entries);
    // Rows are added in the order of m_entries, so row n shows m_entries[n]. ShowRowInfo and
    // btnNextClick look entries up by that index, so a table sorted on its own would lead to the
    // wrong enterprise.
    m_enterprises->clear();
    for (const TEnterpriseInfo& entry : m_entries)
        m_enterprises->addTopLevelItem(
            new QTreeWidgetItem({entry.company, entry.service, entry.mode, entry.trade, entry.subtrade, entry.tel}));
}

// Takes the index of the double-clicked row. indexOfTopLevelItem gives -1 for an item it doesn't
// find, and the range check drops that.
void TfrmFindEnt::ShowRowInfo(int row)
{
    if (row >= 0 && row < int(m_entries.size()))
        ShowEntInfo(m_entries[std::size_t(row)]);
}

// The address is built from the domain: for "abc" the query goes to "user.abc" and carries "abc"
// once more in its domain tag.
void TfrmFindEnt::SearchUsers(const QString& domain)
{
    if (!MainSession)
        return;
    TJabberIQ* iq = m_request.Create(*MainSession, kUsersTimeoutSeconds, QStringLiteral("set"), QStringLiteral("user.") + domain, kSearchNS,
                                     [this](const QString& event, TXMLTag* reply) { UsersCallback(event, reply); });
    iq->Query()->AddBasicTag(QStringLiteral("domain"), domain);
    // Set before sending, as UsersCallback compares it to work out the flag for FillFromReply; for
    // a reply to this query the flag is true.
    m_state = QStringLiteral("items");
    m_wait->show();
    iq->Send();
}

void TfrmFindEnt::UsersCallback(const QString& event, TXMLTag* reply)
{
    m_wait->hide();
    if (event != IMConst::IQReplyEvent || !reply) {
        Toast(TPendingIQ::FailureText(event, QStringLiteral("查找超时.")));
        return;
    }
    // The reply is read into Results() and not into the view, so Reload has to follow in both
    // cases, with rows or without.
    if (m_users->Results().FillFromReply(*reply, m_state == QStringLiteral("items")) == TJUDResults::Fill::NoRows) {
        m_users->Reload();
        Toast(QStringLiteral("没有查到任何结果."));
        return;
    }
    m_users->Reload();
}

// The callbacks capture this and the window deletes itself on close, so an open request is
// cancelled before the base class goes on with the close.
void TfrmFindEnt::closeEvent(QCloseEvent* event)
{
    m_request.Cancel();
    TfrmDockable::closeEvent(event);
}

// Returns while the wizard is still open. It has no parent and frees itself on close, so the
// caller must not keep the pointer past that.
TfrmFindEnt* ShowFindEnt()
{
    auto* wizard = new TfrmFindEnt(TradeClassFile::DefaultPath());
    wizard->show();
    return wizard;
}
