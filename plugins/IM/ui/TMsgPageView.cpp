/*
 * Shows one page at a time of the messages held by m_pager, as a flat text view or as a table with
 * the selected message below it. Choosing a group or a page size goes through PageSelection, which
 * has the pager cut the pages anew, refills the combo boxes and calls ShowPage(1). ShowPage fills
 * both views from the same rows, whichever is visible, so switching modes only changes visibility.
 * The pager holds the current group and page; the widgets merely mirror them and are refilled with
 * their signals blocked.
 */
#include "TMsgPageView.h"

#include "LogMsgView.h"
#include "TExRichEdit.h"
#include "TfrmInputPass.h"
#include "ZarnMessageBox.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QToolButton* Button(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setAutoRaise(true);
    return button;
}

TExRichEdit* View(const QString& name, QWidget* parent)
{
    auto* view = new TExRichEdit(parent);
    view->setObjectName(name);
    view->setReadOnly(true);
    return view;
}

} // namespace

TMsgPageView::TMsgPageView(int pageSize, DateChoice dates, QWidget* parent) : QWidget(parent), m_pager(pageSize)
{
    setObjectName(QStringLiteral("TMsgPageView"));
    auto* modes = new QHBoxLayout;
    m_spMemo = Button(QStringLiteral("spMemo"), QStringLiteral("平板模式"), this);
    m_spList = Button(QStringLiteral("spList"), QStringLiteral("传统模式"), this);
    auto* group = new QButtonGroup(this);
    // The button group makes the two modes exclusive, so spList's checked state alone tells which
    // one is chosen.
    for (QToolButton* button : {m_spMemo, m_spList}) {
        button->setCheckable(true);
        group->addButton(button);
        modes->addWidget(button);
    }
    m_spMemo->setChecked(true);
    modes->addStretch(1);

    m_pnResult = new QWidget(this);
    m_pnResult->setObjectName(QStringLiteral("PnResult"));
    // Never shown: it is handed to each ShowLogMsg call next to the view being filled.
    m_scratch = View(QStringLiteral("MsgScratch"), this);
    m_scratch->hide();
    m_msgList = View(QStringLiteral("MsgList"), m_pnResult);
    auto* resultLayout = new QVBoxLayout(m_pnResult);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->addWidget(m_msgList);

    m_pnMsgList = new QWidget(this);
    m_pnMsgList->setObjectName(QStringLiteral("PnMsgList"));
    auto* split = new QSplitter(Qt::Vertical, m_pnMsgList);
    m_lvResult = new QTreeWidget(split);
    m_lvResult->setObjectName(QStringLiteral("lvResult"));
    m_lvResult->setRootIsDecorated(false);
    m_lvResult->setHeaderLabels({QStringLiteral("发信人"), QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("内容")});
    m_lvResult->header()->setStretchLastSection(true);
    m_msgList2 = View(QStringLiteral("MsgList2"), split);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto* listLayout = new QVBoxLayout(m_pnMsgList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(split);
    m_pnMsgList->hide();

    m_pnPage = new QWidget(this);
    m_pnPage->setObjectName(QStringLiteral("PnPage"));
    // The filter sits on the bar and on the page label, since a double-click on the label reaches
    // the label first.
    m_pnPage->installEventFilter(this);
    auto* bar = new QHBoxLayout(m_pnPage);
    bar->setContentsMargins(2, 2, 2, 2);
    m_first = Button(QStringLiteral("btnFirst"), QStringLiteral("|<"), m_pnPage);
    m_prev = Button(QStringLiteral("btnPrev"), QStringLiteral("<"), m_pnPage);
    m_next = Button(QStringLiteral("btnNext"), QStringLiteral(">"), m_pnPage);
    m_last = Button(QStringLiteral("btnLast"), QStringLiteral(">|"), m_pnPage);
    m_lbpage = new QLabel(m_pnPage);
    m_lbpage->setObjectName(QStringLiteral("Lbpage"));
    m_lbpage->installEventFilter(this);
    m_cmbpage = new QComboBox(m_pnPage);
    m_cmbpage->setObjectName(QStringLiteral("cmbpage"));
    m_cmbDate = new QComboBox(m_pnPage);
    m_cmbDate->setObjectName(QStringLiteral("cmbDate"));
    // The list type is spelled out because the pointers have different classes, from which a bare
    // braced list could not deduce one.
    for (QWidget* w : std::initializer_list<QWidget*>{m_first, m_prev, m_lbpage, m_next, m_last, m_cmbpage, m_cmbDate})
        bar->addWidget(w);
    bar->addStretch(1);
    m_pnPage->hide();

    m_dtpDate = new QDateEdit(QDate::currentDate(), this);
    m_dtpDate->setObjectName(QStringLiteral("DtpDate"));
    m_dtpDate->setCalendarPopup(true);
    m_dtpDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Both date controls are created in either mode and the unused one is only hidden, so
    // FillGroups and FilterByDate can use them without a null check.
    if (dates == DateChoice::Picker) {
        m_cmbDate->hide();
        modes->addWidget(m_dtpDate);
        // The picker's popup closes when a day is chosen.
        connect(m_dtpDate->calendarWidget(), &QCalendarWidget::clicked, this, &TMsgPageView::FilterByDate);
        // Choosing a day with Enter arrives through this signal, not through clicked.
        connect(m_dtpDate->calendarWidget(), &QCalendarWidget::activated, this, &TMsgPageView::FilterByDate);
    } else {
        m_dtpDate->hide();
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(modes);
    layout->addWidget(m_pnResult, 1);
    layout->addWidget(m_pnMsgList, 1);
    layout->addWidget(m_pnPage);

    // clicked is not sent by setChecked, so code that checks a mode button itself also has to call
    // ShowDownView.
    connect(m_spMemo, &QToolButton::clicked, this, &TMsgPageView::ShowDownView);
    connect(m_spList, &QToolButton::clicked, this, &TMsgPageView::ShowDownView);
    connect(m_first, &QToolButton::clicked, this, [this] {
        if (m_pager.Page() != 1)
            ShowPage(1);
    });
    connect(m_prev, &QToolButton::clicked, this, [this] {
        if (m_pager.Page() != 1)
            ShowPage(m_pager.Page() - 1);
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        // On the last page, say 3 of 3, the click does nothing, so the page is not rebuilt and the
        // selected row stays.
        if (m_pager.Page() != m_pager.PageCount())
            ShowPage(m_pager.Page() + 1);
    });
    connect(m_last, &QToolButton::clicked, this, [this] {
        if (m_pager.Page() != m_pager.PageCount())
            ShowPage(m_pager.PageCount());
    });
    // activated reports the user's choice only, not a setCurrentIndex from code. Entry 0 stands
    // for page 1, hence the added one.
    connect(m_cmbpage, &QComboBox::activated, this, [this](int index) { ShowPage(index + 1); });
    connect(m_cmbDate, &QComboBox::activated, this, &TMsgPageView::SelectGroup);
    connect(m_lvResult, &QTreeWidget::currentItemChanged, this, [this] { ShowRow(); });
}

void TMsgPageView::ClearViews()
{
    m_msgList->clear();
    m_msgList2->clear();
    // Clearing can change the current item and so run ShowRow, which then finds no current row and
    // merely clears MsgList2.
    m_lvResult->clear();
    m_rows.clear();
}

void TMsgPageView::Clear()
{
    m_pnPage->hide();
    ClearViews();
    // The pager is reset before FillGroups, which reads the group names and the current group from
    // it.
    m_pager.Reset();
    FillGroups();
}

void TMsgPageView::ShowDownView()
{
    m_spMemo->show();
    m_spList->show();
    // ShowListOnly leaves the checked button alone, so coming back from it restores the mode the
    // user had.
    const bool list = m_spList->isChecked();
    m_pnResult->setVisible(!list);
    m_pnMsgList->setVisible(list);
}

void TMsgPageView::ShowListOnly()
{
    m_spMemo->hide();
    m_spList->hide();
    m_pnResult->hide();
    m_pnMsgList->show();
}

void TMsgPageView::FillGroups()
{
    // Refilling changes the current index several times; listeners attached through cmbDate() hear
    // nothing of it.
    const QSignalBlocker block(m_cmbDate);
    m_cmbDate->clear();
    m_cmbDate->addItems(m_pager.GroupNames());
    m_cmbDate->setCurrentIndex(m_pager.CurrentGroup());
}

void TMsgPageView::PageSelection()
{
    // Repage comes first because the page numbers below are built from its PageCount: 3 pages give
    // the entries 1, 2 and 3.
    m_pager.Repage();
    FillGroups();
    {
        const QSignalBlocker block(m_cmbpage);
        m_cmbpage->clear();
        // One insertion for all the numbers: a long history has hundreds of pages.
        QStringList numbers;
        numbers.reserve(m_pager.PageCount());
        for (int i = 1; i <= m_pager.PageCount(); ++i)
            numbers << QString::number(i);
        m_cmbpage->addItems(numbers);
    }
    m_pnPage->show();
    ShowPage(1);
}

void TMsgPageView::ShowPage(int page)
{
    // When the pager refuses the page, the views keep what they show; callers that must not leave
    // old messages behind clear them beforehand.
    if (!m_pager.ShowPage(page))
        return;
    ClearViews();
    m_lbpage->setText(QStringLiteral("当前第%1/%2页").arg(m_pager.Page()).arg(m_pager.PageCount()));
    {
        const QSignalBlocker block(m_cmbpage);
        m_cmbpage->setCurrentIndex(m_pager.Page() - 1);
    }
    m_rows = m_pager.PageMessages();
    {
        // The table and m_rows are filled in the same order, and ShowRow relies on that: table row
        // 4 must be m_rows[4], so the table must not be sorted by itself. The block ends before
        // setCurrentItem below, whose signal is what fills MsgList2.
        const QSignalBlocker block(m_lvResult);
        for (const TLogMessage& message : m_rows) {
            ShowLogMsg(*m_msgList, *m_scratch, *message.Tag);
            new QTreeWidgetItem(m_lvResult, {message.FromNick, message.Date, message.Time, message.Body});
        }
    }
    if (m_rows.size() > 1)
        m_lvResult->setCurrentItem(m_lvResult->topLevelItem(0));
}

void TMsgPageView::ShowRow()
{
    m_msgList2->clear();
    // Without a current item this is -1, which the range check turns into an empty MsgList2.
    const int row = m_lvResult->indexOfTopLevelItem(m_lvResult->currentItem());
    if (row >= 0 && row < m_rows.size())
        ShowLogMsg(*m_msgList2, *m_scratch, *m_rows[row].Tag);
}

void TMsgPageView::SelectGroup(int index)
{
    // Cleared before asking the pager: if it refuses the group, no messages of the previous one
    // stay on screen.
    ClearViews();
    if (m_pager.SelectGroup(index))
        PageSelection();
}

void TMsgPageView::FilterByDate(const QDate& date)
{
    // The group is looked up by text, with month and day padded to two digits: March 5 ends in
    // 03-05. Index 0 is the group of all messages and no date, so only a higher index is a hit.
    const int group = m_pager.GroupIndex(date.toString(QStringLiteral("yyyy-MM-dd")));
    if (group > 0) {
        SelectGroup(group);
        return;
    }
    ZarnMessageBox::Show(this, QStringLiteral("该日期未找到相关的聊天记录！"), QStringLiteral("提示信息"),
                         ZarnMessageBox::Icon::Information);
    SelectGroup(0);
    // Setting the date back sends no dateChanged to outside listeners. The filter itself follows
    // the calendar's signals, so it would not run again either way.
    const QSignalBlocker block(m_dtpDate);
    m_dtpDate->setDate(QDate::currentDate());
}

void TMsgPageView::AskPageSize()
{
    // The same string takes the current size into the box and is read back afterwards as the
    // entry.
    QString text = QString::number(m_pager.PageSize());
    if (!ShowInputBox(QStringLiteral("设置"), QStringLiteral("请输入单页可以显示的消息数量："), text, false))
        return;
    bool ok = false;
    // " 25 " is trimmed and gives 25; "abc" fails the conversion and "0" the lower bound, and both
    // leave size and page as they were.
    const int size = text.trimmed().toInt(&ok);
    if (!ok || size < 1)
        return;
    ClearViews();
    // The new size has to be in the pager before PageSelection, whose Repage cuts the pages by it.
    m_pager.SetPageSize(size);
    PageSelection();
}

bool TMsgPageView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && (watched == m_pnPage || watched == m_lbpage)) {
        AskPageSize();
        // Consuming the event keeps a double-click on the label from passing on to the bar and
        // asking a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
