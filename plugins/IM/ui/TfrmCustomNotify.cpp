/*
 * Edits, for a list of events, which notifications each one gives, as a sum of bits per event. Two
 * vectors indexed by list row hold the working values and the defaults, and three check boxes show
 * and change the working value of the current row. The caller adds the events first, then sets
 * their values, because setting a value also checks the event's list item. After the dialog the
 * values are read back by the same index.
 */
#include "TfrmCustomNotify.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCustomNotify::TfrmCustomNotify(QWidget* parent) : TMivoDialog(parent), m_current(20, 0), m_defaults(20, 0)
{
    setObjectName(QStringLiteral("frmCustomNotify"));
    setWindowTitle(QStringLiteral("定制通知选项"));
    auto* layout = new QVBoxLayout(this);
    // The list of events stays hidden: the dialog shows the first event's options.
    m_events = new QListWidget(this);
    m_events->hide();
    m_toast = new QCheckBox(QStringLiteral("弹出通知窗口"), this);
    m_flash = new QCheckBox(QStringLiteral("闪烁任务栏标题"), this);
    m_tray = new QCheckBox(QStringLiteral("闪烁托盘图标"), this);
    auto* restore = new QLabel(QStringLiteral("<a href=\"#\">恢复缺省设置</a>"), this);
    restore->setObjectName(QStringLiteral("lblRestore"));
    layout->addWidget(m_events);
    layout->addWidget(m_toast);
    layout->addWidget(m_flash);
    layout->addWidget(m_tray);
    layout->addWidget(restore);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Done(1); });
    // Clicks on the boxes go straight into m_current and are not undone here, so a caller has to
    // look at the result, 1 or 2, before it takes the values.
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { Done(2); });
    connect(restore, &QLabel::linkActivated, this, &TfrmCustomNotify::RestoreDefaults);
    // The signal clicked comes from the user and not from setChecked, so filling the boxes in
    // SelectRow does not write back through BoxClicked.
    for (QCheckBox* box : {m_toast, m_flash, m_tray})
        connect(box, &QCheckBox::clicked, this, &TfrmCustomNotify::BoxClicked);
    connect(m_events, &QListWidget::currentRowChanged, this, &TfrmCustomNotify::SelectRow);
    resize(260, sizeHint().height());
}

// Keeps both vectors the same size and leaves some room: index 20 in vectors of 20 makes them 25
// long, with the new entries zero.
void TfrmCustomNotify::Grow(int index)
{
    if (index >= m_current.size()) {
        m_current.resize(index + 5);
        m_defaults.resize(index + 5);
    }
}

void TfrmCustomNotify::AddEvent(const QString& caption)
{
    // Constructing the item with the list as parent appends it, so the order of the AddEvent calls
    // fixes each event's index.
    auto* item = new QListWidgetItem(caption, m_events);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
}

// The value becomes both the working value and the default. A value above zero also checks the
// item; zero does not uncheck one.
void TfrmCustomNotify::SetEventValue(int index, int bits)
{
    if (index < 0)
        return;
    Grow(index);
    m_current[index] = bits;
    m_defaults[index] = bits;
    if (bits > 0)
        if (QListWidgetItem* item = m_events->item(index))
            item->setCheckState(Qt::Checked);
}

int TfrmCustomNotify::GetEventValue(int index) const
{
    return index >= 0 && index < m_current.size() ? m_current[index] : 0;
}

bool TfrmCustomNotify::RowChecked(int row) const
{
    const QListWidgetItem* item = m_events->item(row);
    return item && item->checkState() == Qt::Checked;
}

void TfrmCustomNotify::showEvent(QShowEvent* event)
{
    TMivoDialog::showEvent(event);
    if (m_events->count() > 0) {
        // No signal comes if row 0 is already current, so SelectRow is called directly as well to
        // fill the boxes.
        m_events->setCurrentRow(0);
        SelectRow(0);
    }
}

void TfrmCustomNotify::SelectRow(int row)
{
    if (row < 0)
        return;
    Grow(row);
    const bool on = RowChecked(row);
    for (QCheckBox* box : {m_toast, m_flash, m_tray})
        box->setEnabled(on);
    if (on) {
        const int bits = m_current[row];
        m_toast->setChecked(bits & BitToast);
        m_flash->setChecked(bits & BitFlash);
        m_tray->setChecked(bits & BitTray);
    } else {
        // An unchecked event has no notifications: its boxes are cleared and its working value
        // drops to 0, while its default is kept.
        for (QCheckBox* box : {m_toast, m_flash, m_tray})
            box->setChecked(false);
        m_current[row] = 0;
    }
}

void TfrmCustomNotify::BoxClicked()
{
    const int row = m_events->currentRow();
    if (row < 0)
        return;
    Grow(row);
    // Toast and tray without flash give 1 + 16 = 17. The bits are distinct, so adding them equals
    // combining them.
    m_current[row] = (m_toast->isChecked() ? BitToast : 0) + (m_flash->isChecked() ? BitFlash : 0) +
                     (m_tray->isChecked() ? BitTray : 0);
}

void TfrmCustomNotify::RestoreDefaults()
{
    for (int i = 0; i < m_events->count(); ++i) {
        Grow(i);
        m_current[i] = m_defaults[i];
        m_events->item(i)->setCheckState(m_defaults[i] > 0 ? Qt::Checked : Qt::Unchecked);
    }
    BoxClicked();
}
