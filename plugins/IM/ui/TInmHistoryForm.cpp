/*
 * Lists the received mail files and lets the user preview, open or delete one. The first show
 * queues StartFill, which collects the file paths; FillNext then reads one file per call and
 * queues itself until none are left. Each row carries the full path of its file, and preview,
 * opening and deletion all start from the selected row's path. No mail is kept in memory: the
 * preview reads the file again.
 */
#include "TInmHistoryForm.h"

#include "InstantMailFile.h"
#include "TInstantForm.h"
#include "TJabberID.h"
#include "TExRichEdit.h"
#include "ZarnMessageBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Item data role for the full path; it is set on column 0, and RowFile must read it from the same
// column.
constexpr int FileRole = Qt::UserRole + 1;

} // namespace

TInmHistoryForm::TInmHistoryForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TInmHistoryForm"));
    setWindowTitle(QStringLiteral("即时邮件历史记录"));

    m_lvInm = new QTreeWidget(this);
    m_lvInm->setObjectName(QStringLiteral("lvInm"));
    m_lvInm->setHeaderLabels({QStringLiteral("发件人"), QStringLiteral("主题"), QStringLiteral("接收时间")});
    m_lvInm->setRootIsDecorated(false);
    m_lvInm->setUniformRowHeights(true);
    m_lvInm->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lvInm->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lvInm->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvInm->setAlternatingRowColors(true);
    // Grid lines between the cells, as in a report view.
    m_lvInm->setStyleSheet(QStringLiteral(
        "QTreeView::item { border-right: 1px solid palette(midlight); border-bottom: 1px solid palette(midlight); }"
        "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));
    m_lvInm->header()->resizeSection(0, 150);
    m_lvInm->header()->resizeSection(1, 220);
    m_lvInm->setContextMenuPolicy(Qt::CustomContextMenu);

    m_popHistory = new QMenu(this);
    m_popHistory->setObjectName(QStringLiteral("PopHistory"));
    m_popHistory->addAction(QStringLiteral("打开邮件"), this, &TInmHistoryForm::OpenSelected)->setObjectName(QStringLiteral("N1"));
    m_popHistory->addAction(QStringLiteral("删除邮件"), this, &TInmHistoryForm::DeleteSelected)->setObjectName(QStringLiteral("N2"));
    connect(m_lvInm, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popHistory->popup(m_lvInm->viewport()->mapToGlobal(at)); });
    // The clicked item isn't used: the double click has already selected its row, and OpenSelected
    // works from the selection.
    connect(m_lvInm, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelected(); });
    // Bound to the selection and not to clicks, so moving with the arrow keys updates the preview
    // too.
    connect(m_lvInm, &QTreeWidget::itemSelectionChanged, this, &TInmHistoryForm::Preview);

    auto* preview = new QWidget(this);
    auto* heads = new QFormLayout;
    m_txtFrom = new QLabel(preview);
    m_txtFrom->setObjectName(QStringLiteral("txtFrom"));
    m_txtSubject = new QLabel(preview);
    m_txtSubject->setObjectName(QStringLiteral("txtSubject"));
    heads->addRow(QStringLiteral("发件人:"), m_txtFrom);
    heads->addRow(QStringLiteral("主题:"), m_txtSubject);
    m_txtMsg = new TExRichEdit(preview);
    m_txtMsg->setObjectName(QStringLiteral("txtMsg"));
    m_txtMsg->setReadOnly(true);
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addLayout(heads);
    previewLayout->addWidget(m_txtMsg, 1);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_lvInm);
    splitter->addWidget(preview);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    resize(560, 480);
}

// Accepts null, and gives an empty string for it just as for a row without a path; callers need
// only test for empty.
QString TInmHistoryForm::RowFile(const QTreeWidgetItem* row)
{
    return row ? row->data(0, FileRole).toString() : QString();
}

void TInmHistoryForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window gets a show event each time it is shown again; without the flag the rows would be
    // listed twice.
    if (m_fillStarted)
        return;
    m_fillStarted = true;
    // Queued, so that the window is on screen before the folder is read.
    QMetaObject::invokeMethod(this, &TInmHistoryForm::StartFill, Qt::QueuedConnection);
}

void TInmHistoryForm::StartFill()
{
    // The folder is read once, here; a mail that arrives later isn't in this list.
    const QDir folder(InstantMail::ReceiveFolder());
    // Name order: the order the companion mail client's folder lists in.
    for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("*") + InstantMail::FileExtension},
                                                      QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase))
        m_pending << info.absoluteFilePath();
    FillNext();
}

void TInmHistoryForm::FillNext()
{
    // Reached after the last file, or at once for an empty folder, so filled is emitted in both
    // cases.
    if (m_pending.isEmpty()) {
        m_filled = true;
        emit filled();
        return;
    }
    const QString path = m_pending.takeFirst();
    // A file that does not read as a mail is not listed.
    if (const std::optional<InstantMailFile> mail = InstantMailFile::Read(path)) {
        auto* row = new QTreeWidgetItem(m_lvInm);
        row->setText(0, mail->From);
        row->setText(1, mail->Subject);
        // The time shown is the file's last change on disk, not a stamp taken from the mail.
        row->setText(2, QFileInfo(path).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        row->setData(0, FileRole, path);
    }
    // Queued, not called directly: input and painting get their turn between two files, and the
    // stack doesn't grow with the folder. Qt drops the queued call if the window is destroyed
    // first.
    QMetaObject::invokeMethod(this, &TInmHistoryForm::FillNext, Qt::QueuedConnection);
}

// Shows the selected mail. With no selection, or a file that can no longer be read, it returns
// early and the previous preview stays.
void TInmHistoryForm::Preview()
{
    const QList<QTreeWidgetItem*> selected = m_lvInm->selectedItems();
    const QString path = selected.isEmpty() ? QString() : RowFile(selected.first());
    if (path.isEmpty())
        return;
    const std::optional<InstantMailFile> mail = InstantMailFile::Read(path);
    if (!mail)
        return;
    // Only the user part of the sender's address is shown here, while the list column has the
    // address in full.
    m_txtFrom->setText(TJabberID(mail->From).User());
    m_txtSubject->setText(mail->Subject);
    // RTF is tried only when the note is RTF; if loading it fails, the plain body is shown
    // instead.
    if (!mail->NoteIsRtf() || !m_txtMsg->LoadRTF(mail->Rtf.toUtf8())) {
        // A plain note must not take over the format of the mail shown before.
        m_txtMsg->clear();
        // clear removes the text but not the format for new text, which setPlainText would then
        // use.
        m_txtMsg->setCurrentCharFormat(QTextCharFormat());
        m_txtMsg->setPlainText(mail->Body);
    }
}

void TInmHistoryForm::OpenSelected()
{
    const QList<QTreeWidgetItem*> selected = m_lvInm->selectedItems();
    const QString path = selected.isEmpty() ? QString() : RowFile(selected.first());
    // Only the file name is handed over, without its folder.
    if (!path.isEmpty())
        TInstantForm::OpenInstantMail(QFileInfo(path).fileName());
}

void TInmHistoryForm::DeleteSelected()
{
    const QList<QTreeWidgetItem*> selected = m_lvInm->selectedItems();
    if (selected.isEmpty())
        return;
    // The fill can go on while the question is open, but it only appends rows, so the pointers in
    // selected still refer to existing items.
    if (ZarnMessageBox::Show(this, QStringLiteral("您确定要删除该即时邮件吗？"), QString(), ZarnMessageBox::Icon::Question,
                             QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const QString path = RowFile(selected.first());
    // The path is rebuilt from the receive folder and the bare file name, which keeps the deletion
    // inside that folder.
    if (!path.isEmpty())
        QFile::remove(InstantMail::ReceiveFolder() + QFileInfo(path).fileName());
    // The row goes even when its file was already gone.
    qDeleteAll(selected);
}

void TInmHistoryForm::keyPressEvent(QKeyEvent* event)
{
    // The focus test matters: Delete pressed in the preview text must not delete the mail.
    if (event->key() == Qt::Key_Delete && m_lvInm->hasFocus()) {
        DeleteSelected();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShowInmHistory(QWidget* parent)
{
    // On the stack, so the window must not delete itself on close.
    TInmHistoryForm form(parent);
    form.exec();
}
