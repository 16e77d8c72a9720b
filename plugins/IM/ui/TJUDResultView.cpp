/*
 * Shows search results as a sortable list and runs the contact commands on its selected rows. The
 * view owns the results, and its model only refers to them, so after any change to them a Reload
 * must follow. There is no proxy in between: a model row number is directly an index into Rows().
 * The commands take the row's Caption as the contact, while the keyboard find goes by its JID.
 */
#include "TJUDResultView.h"

#include "TJabberID.h"
#include "TMessagingWindows.h"
#include "TfrmProfile.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

TJUDResultModel::TJUDResultModel(TJUDResults& results, QObject* parent) : QAbstractTableModel(parent), m_results(results) {}

int TJUDResultModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row of the table, and rows have no children; the tree view would
    // otherwise show some below each.
    return parent.isValid() ? 0 : int(m_results.Rows().size());
}

int TJUDResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_results.Columns().size());
}

QVariant TJUDResultModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    const TJUDItem& row = m_results.Rows()[size_t(index.row())];
    // The first column shows the text the commands act on. value() gives an empty text where a row
    // is shorter than the column list.
    return index.column() == 0 ? row.Caption() : row.Values.value(index.column());
}

QVariant TJUDResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    return m_results.Columns()[size_t(section)].Caption;
}

void TJUDResultModel::Reload()
{
    // The results have already changed when this is called. The reset makes the view drop its
    // selection and current row and read everything anew.
    beginResetModel();
    endResetModel();
}

// The sort state is held by reference and must outlive the view.
TJUDResultView::TJUDResultView(TJUDResults::SortState& sort, QWidget* parent) : QTreeView(parent), m_sort(sort)
{
    setObjectName(QStringLiteral("lstContacts"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    m_model = new TJUDResultModel(m_results, this);
    setModel(m_model);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionClicked, this, &TJUDResultView::SortByColumn);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("popResults"));
    // Adding works on any number of rows, so UpdateMenu leaves this action alone and no member
    // keeps it.
    QAction* add = m_menu->addAction(QStringLiteral("添加联系人"));
    add->setObjectName(QStringLiteral("mnuAdd"));
    m_profile = m_menu->addAction(QStringLiteral("查看详细资料"));
    m_chat = m_menu->addAction(QStringLiteral("开始对话"));
    m_message = m_menu->addAction(QStringLiteral("发送消息"));
    connect(add, &QAction::triggered, this, &TJUDResultView::AddSelected);
    connect(m_profile, &QAction::triggered, this, &TJUDResultView::ShowSelectedProfile);
    connect(m_chat, &QAction::triggered, this, &TJUDResultView::ChatWithSelected);
    connect(m_message, &QAction::triggered, this, &TJUDResultView::MessageSelected);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The selection may have changed since the last popup, so the actions are set just before
        // showing.
        UpdateMenu();
        // For a scroll area the requested position is in viewport coordinates, not in those of the
        // widget.
        m_menu->popup(viewport()->mapToGlobal(at));
    });
    connect(this, &QAbstractItemView::doubleClicked, this, &TJUDResultView::ShowSelectedProfile);
}

void TJUDResultView::Reload()
{
    // The model is reset first, so that the header has the new columns before they are hidden and
    // sized.
    m_model->Reload();
    const auto& columns = m_results.Columns();
    for (int i = 0; i < int(columns.size()); ++i) {
        const bool hidden = HideJidCaption && columns[size_t(i)].Caption == QStringLiteral("JID");
        // Also called with false, as an earlier result may have left this column hidden.
        setColumnHidden(i, hidden);
        setColumnWidth(i, columns[size_t(i)].Width);
    }
    if (WidenColumns && !m_results.Rows().empty()) {
        // Wide enough for the texts shown, measured in the window's font.
        const QFontMetrics metrics(font());
        // Column 0 keeps its set width.
        for (int column = 1; column < int(columns.size()); ++column) {
            if (isColumnHidden(column))
                continue;
            int wanted = columnWidth(column);
            // Columns only grow: at a width of 100, a text of 140 pixels makes it 170, while one
            // of 60 would need 90 and changes nothing.
            for (const TJUDItem& row : m_results.Rows())
                wanted = std::max(wanted, metrics.horizontalAdvance(row.Values.value(column)) + 30);
            setColumnWidth(column, wanted);
        }
    }
}

void TJUDResultView::SortByColumn(int column)
{
    TJUDResults::Click(m_sort, column);
    m_results.Sort(m_sort);
    // Only the model is reloaded, not the view, so the column widths are not computed again. The
    // selection is lost, since the row numbers have changed.
    m_model->Reload();
}

QList<int> TJUDResultView::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    // The selection model promises no order. Sorted, the first entry is the topmost row.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString TJUDResultView::SelectedJid() const
{
    const QList<int> rows = SelectedRows();
    return rows.size() == 1 ? m_results.Rows()[size_t(rows[0])].Caption() : QString();
}

void TJUDResultView::UpdateMenu()
{
    // An empty selection counts as single too. The actions are then enabled but find no contact
    // and do nothing.
    const bool single = SelectedRows().size() <= 1;
    for (QAction* action : {m_profile, m_chat, m_message})
        action->setEnabled(single);
}

void TJUDResultView::AddSelected()
{
    // Asked once, so all rows of one command go to the same group.
    const QString group = Group ? Group() : QStringLiteral("其他联系人");
    for (int row : SelectedRows())
        AddResultContact(m_results.Rows()[size_t(row)].Caption(), group);
}

void TJUDResultView::ShowSelectedProfile()
{
    // With several rows selected the topmost is shown, which a double click can bring about; chat
    // and message do nothing then.
    const QList<int> rows = SelectedRows();
    if (!rows.isEmpty())
        ShowProfile(m_results.Rows()[size_t(rows[0])].Caption());
}

void TJUDResultView::ChatWithSelected()
{
    const QString jid = SelectedJid();
    if (!jid.isEmpty())
        TMessagingWindows::Current().StartChat(TJabberID(jid).Jid(), QString(), true);
}

void TJUDResultView::MessageSelected()
{
    const QString jid = SelectedJid();
    if (!jid.isEmpty())
        TMessagingWindows::Current().StartMsg(TJabberID(jid).Jid());
}

void TJUDResultView::keyboardSearch(const QString& search)
{
    // The JID is what the keyboard finds, from the current row on, then from the top.
    const int start = currentIndex().isValid() ? currentIndex().row() : 0;
    // The current row is tested first, so it stays current if it matches already.
    const int row = m_results.FindRow(search, start, true);
    if (row >= 0)
        setCurrentIndex(m_model->index(row, 0));
}
