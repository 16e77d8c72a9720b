/*
 * Runs a file transfer window that either sends or receives a list of files over one UDP task. The
 * sender fills the list and offers it; the receiver gets the list from an offer and connects to
 * the sender's candidates. Once the task is connected, each row gets its own thread, datagrams are
 * handed to threads by the file index they carry, and progress comes back through the link to the
 * row with that index. When the files are through or the transfer breaks off, the window returns
 * to idle and drops its threads. Row order must therefore hold from offer to end.
 */
#include "TFrmMutiFileSend.h"

#include "FileEnginePackets.h"
#include "IMConstants.h"
#include "IMRoutines.h"
#include "MediaConstants.h"
#include "OpenLocalFile.h"
#include "PeerFileName.h"
#include "TEngineLink.h"
#include "TFileSendThread.h"
#include "TJabberID.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TOfferRefusal.h"
#include "TMessagingWindows.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TModalGuard.h"
#include "TPrefController.h"
#include "TResponders.h"
#include "TWriteFileThread.h"
#include "TXMLTag.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QString TooBigText = QStringLiteral("文件太大，系统暂不支持！");
const QString NotStarted = QStringLiteral("尚未开始");
const QString Transferring = QStringLiteral("文件正在传输中...");
const QString FailedText = QStringLiteral("文件传输非正常终止！");
// Also serves as a marker: Progress compares a row's status with this text to recognise a
// cancelled file, so CancelRow must write exactly this string.
const QString CancelledText = QStringLiteral("用户已取消");
const QString ReceivedDone = QStringLiteral("文件接收完毕！");
const QString SentDone = QStringLiteral("文件发送完毕！");
const QString FinishedDone = QStringLiteral("文件传输完毕！");
const QString PeerClosedText = QStringLiteral("对方关闭了文件传输窗口!");
const QString SendLost = QStringLiteral("由于网络连接原因，发送文件失败!");
const QString ReceiveLost = QStringLiteral("由于网络连接原因，接收文件失败!");
constexpr int ToastImage = 22;
constexpr int OobImage = 31;

void Toast(const QString& text)
{
    TMessagingWindows::Current().ShowToast(text, ToastImage);
}

} // namespace

TMutiFileRoad TMutiFileRoad::FromContext(TMediaContext& context)
{
    TMutiFileRoad road;
    road.Session = &context.Session();
    road.Controller = &context.Controller();
    // The window can outlive the context, so the three calls hold a guarded pointer and do nothing
    // once it is gone. SendOffer then returns an empty id, which btnBeginClick takes as no offer
    // to watch.
    QPointer<TMediaContext> guard(&context);
    road.Context = guard;
    road.SendOffer = [guard](TMivoBaseUDPTask& task, const TUDPOfferBody& body) {
        return guard ? guard->SendOffer(task, body) : QString();
    };
    road.SendCandidates = [guard](TMivoBaseUDPTask& task) {
        if (guard)
            guard->SendCandidates(task);
    };
    road.SendClose = [guard](TMivoBaseUDPTask& task) {
        if (guard)
            guard->SendClose(task);
    };
    return road;
}

TFrmMutiFileSend::TFrmMutiFileSend(TMutiFileRoad road, QWidget* panel) : QWidget(panel), m_road(std::move(road))
{
    setObjectName(QStringLiteral("FrmMutiFileSend"));
    setWindowTitle(QStringLiteral("文件传输"));
    setAttribute(Qt::WA_DeleteOnClose);
    BuildControls();
    // With a panel the window becomes a child laid out inside it, and the panel gets a margin-free
    // layout if it has none. InPanel later finds the window as a direct child of that panel.
    if (panel) {
        if (!panel->layout()) {
            auto* layout = new QVBoxLayout(panel);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        panel->layout()->addWidget(this);
    }
    if (m_road.Context)
        connect(m_road.Context.data(), &TMediaContext::TransferClosed, this, [this](const QUuid& guid, const QString&) {
            // The signal carries the guid of the transfer that closed, so it is matched against
            // this window's own. m_guid stays null until a task is known, and a null guid must
            // match nothing.
            if (!m_guid.isNull() && guid == m_guid)
                PeerClosed();
        });
    if (m_road.Session) {
        // This callback is no Qt connection that ends with the window, so it goes through a
        // guarded pointer, and the destructor unregisters it.
        QPointer<TFrmMutiFileSend> self(this);
        m_sessionListener = m_road.Session->RegisterCallback(IMConst::EvDisconnected, [self](const QString&, TXMLTag*) {
            if (self)
                self->SessionLost();
        });
    }
}

TFrmMutiFileSend::~TFrmMutiFileSend()
{
    if (m_road.Session)
        m_road.Session->UnRegisterCallback(m_sessionListener);
    // The link is detached first, so that threads ending below no longer report to a window being
    // destroyed. The task goes last, after the threads that send to its peer.
    if (m_link)
        m_link->Detach();
    m_senders.clear();
    m_writers.clear();
    // The controller may have freed the task with the session already.
    delete m_task.data();
}

void TFrmMutiFileSend::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    const QStringList columns{QStringLiteral("文件名"), QStringLiteral("大小"),     QStringLiteral("进度"),
                              QStringLiteral("状态"),   QStringLiteral("文件路径"), QStringLiteral("文件字节数")};
    // Both lists get the same columns, which lets AllFinished move a row from one to the other
    // unchanged and lets the Col constants address either list.
    auto makeList = [&](const QString& name) {
        auto* list = new QTreeWidget(this);
        list->setObjectName(name);
        list->setColumnCount(int(columns.size()));
        list->setHeaderLabels(columns);
        list->setRootIsDecorated(false);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        list->installEventFilter(this);
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) { ShowPopup(list, at); });
        return list;
    };
    m_lvThread = makeList(QStringLiteral("lvThread"));
    // The tag property mirrors the number of files still open: 0 while idle, the row count once an
    // offer is made or received, and then one less for each file that ends.
    m_lvThread->setProperty("tag", 0);
    layout->addWidget(m_lvThread, 3);
    auto* finishLabel = new QLabel(QStringLiteral("已完成文件"), this);
    finishLabel->setObjectName(QStringLiteral("lblFinish"));
    layout->addWidget(finishLabel);
    m_lvFinish = makeList(QStringLiteral("LvFinish"));
    layout->addWidget(m_lvFinish, 2);

    auto* buttons = new QGridLayout;
    auto makeButton = [&](const QString& name, const QString& text, int row, int column) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        buttons->addWidget(button, row, column);
        return button;
    };
    m_btnCreateTask = makeButton(QStringLiteral("BtnCreateTask"), QStringLiteral("添加文件"), 0, 0);
    m_btnDel = makeButton(QStringLiteral("BtnDel"), QStringLiteral("删除文件"), 0, 1);
    m_btnBegin = makeButton(QStringLiteral("btnBegin"), QStringLiteral("开始"), 1, 0);
    // Begin and Stop share one grid cell and take turns being visible. Started() reads this state
    // from the Begin button, so hiding or showing that button elsewhere would change what the
    // window believes about its transfer.
    m_btnStop = makeButton(QStringLiteral("BtnStop"), QStringLiteral("停止"), 1, 0);
    m_btnStop->hide();
    m_btnClose = makeButton(QStringLiteral("BtnClose"), QStringLiteral("退出文件传输"), 1, 1);
    layout->addLayout(buttons);
    connect(m_btnCreateTask, &QPushButton::clicked, this, [this] { BtnCreateTaskClick(); });
    connect(m_btnDel, &QPushButton::clicked, this, [this] { BtnDelClick(); });
    connect(m_btnBegin, &QPushButton::clicked, this, [this] { btnBeginClick(); });
    connect(m_btnStop, &QPushButton::clicked, this, [this] { BtnStopClick(); });
    connect(m_btnClose, &QPushButton::clicked, this, [this] { BtnCloseClick(); });

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // The loop index doubles as the stretch factor: panel 0, with the time or a message, keeps
        // its natural width, and panel 1, with the rates, takes the remaining space.
        m_statusBar->addWidget(m_panels[i], i);
    }
    layout->addWidget(m_statusBar);
    m_rateTimer = new QTimer(this);
    m_rateTimer->setObjectName(QStringLiteral("RateTimer"));
    m_rateTimer->setInterval(1000);
    connect(m_rateTimer, &QTimer::timeout, this, [this] { RateTick(); });

    m_popThread = new QMenu(this);
    m_popThread->setObjectName(QStringLiteral("PopThread"));
    m_miSaveAs = m_popThread->addAction(QStringLiteral("文件另存为"));
    m_miSaveAs->setObjectName(QStringLiteral("MiSaveAs"));
    m_miCancel = m_popThread->addAction(QStringLiteral("取消接收"));
    m_miCancel->setObjectName(QStringLiteral("MiCancel"));
    // The current item is looked up when the action fires, not when the menu opens. It can be
    // null, which SaveAsRow and CancelRow check themselves.
    connect(m_miSaveAs, &QAction::triggered, this, [this] { SaveAsRow(m_lvThread->currentItem()); });
    connect(m_miCancel, &QAction::triggered, this, [this] { CancelRow(m_lvThread->currentItem()); });
    m_popFinish = new QMenu(this);
    m_popFinish->setObjectName(QStringLiteral("PopFinish"));
    QAction* open = m_popFinish->addAction(QStringLiteral("打开文件"));
    QAction* folder = m_popFinish->addAction(QStringLiteral("打开文件所在目录"));
    connect(open, &QAction::triggered, this, [this] { OpenFinished(m_lvFinish->currentItem(), false); });
    connect(folder, &QAction::triggered, this, [this] { OpenFinished(m_lvFinish->currentItem(), true); });
    connect(m_lvThread, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        // Once the receive has begun, the writers hold their target paths, so a double click may
        // choose another place only before that.
        if (m_mode == Receiving && !Started())
            SaveAsRow(row);
    });
    connect(m_lvFinish, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        if (m_mode == Receiving)
            OpenFinished(row, false);
    });
}

TFrmMutiFileSend* TFrmMutiFileSend::InPanel(QWidget* panel)
{
    return panel ? panel->findChild<TFrmMutiFileSend*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QString TFrmMutiFileSend::FormatSize(qint64 bytes)
{
    // Rounds to two places, and the 'g' format then drops trailing zeros. So 1536 bytes read "1.5
    // KB" and 1234567 read "1.18 MB". The limits are inclusive below: 1024 is still "1024 B" and
    // 1048576 is "1024 KB".
    auto twoPlaces = [](double value) { return QString::number(std::round(value * 100.0) / 100.0, 'g', 15); };
    if (bytes > 1048576)
        return twoPlaces(double(bytes) / 1048576.0) + QStringLiteral(" MB");
    if (bytes <= 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    return twoPlaces(double(bytes) / 1024.0) + QStringLiteral(" KB");
}

// A row's state is the number kept in the name column's user data; the icon is only its picture. A
// null row gives -1, which no state test here matches.
int TFrmMutiFileSend::RowImage(const QTreeWidgetItem* row)
{
    return row ? row->data(ColName, Qt::UserRole).toInt() : -1;
}

void TFrmMutiFileSend::SetRowImage(QTreeWidgetItem* row, int image)
{
    // The image number indexes this table, so its order is tied to the Img constants. The clamp
    // keeps an odd number from reading past the table, while the number itself is stored as given.
    static const QStyle::StandardPixmap pictures[] = {QStyle::SP_FileIcon, QStyle::SP_DialogCancelButton,
                                                      QStyle::SP_ArrowRight, QStyle::SP_DialogApplyButton,
                                                      QStyle::SP_MessageBoxCritical};
    row->setData(ColName, Qt::UserRole, image);
    row->setIcon(ColName, style()->standardIcon(pictures[std::clamp(image, 0, 4)]));
}

QTreeWidgetItem* TFrmMutiFileSend::AddRow(QTreeWidget* list, const QString& path, qint64 size)
{
    auto* row = new QTreeWidgetItem(list);
    row->setText(ColName, QFileInfo(path).fileName());
    row->setText(ColSize, FormatSize(size));
    row->setText(ColPercent, QStringLiteral("0%"));
    row->setText(ColStatus, NotStarted);
    row->setText(ColPath, path);
    // The exact byte count is kept beside the formatted size, because the rounded text cannot be
    // turned back. The offer and the finished list read their sizes from this column.
    row->setText(ColBytes, QString::number(size));
    SetRowImage(row, ImgPending);
    return row;
}

TFrmMutiFileSend* TFrmMutiFileSend::OpenMultiFileSend(TMutiFileRoad road, QWidget* panel, const QString& jid)
{
    QString target = jid;
    // The transfer needs one particular connection of the contact, since PeerPresence later
    // compares resources. A bare address is therefore completed from a known presence, and without
    // a session or a presence no window opens and the caller gets null. An address that already
    // has a resource is taken without this check.
    if (TJabberID(jid).Resource().isEmpty()) {
        const TJabberPres* pres = road.Session ? road.Session->PPDB().FindPres(TJabberID(jid).Jid(), QString()) : nullptr;
        if (!pres) {
            Toast(QStringLiteral("只能给联机用户发送文件."));
            return nullptr;
        }
        target = pres->FromJID().Full();
    }
    auto* window = new TFrmMutiFileSend(std::move(road), panel);
    window->m_mode = Sending;
    window->m_jid = target;
    window->m_btnBegin->setToolTip(QStringLiteral("开始发送文件"));
    window->WatchPeerPresence();
    window->show();
    return window;
}

TFrmMutiFileSend* TFrmMutiFileSend::OpenMultiFileReceive(TMutiFileRoad road, QWidget* panel, TMivoBaseUDPTask* task,
                                                         const QString& from, const QStringList& candidates,
                                                         const QStringList& sizes, const QStringList& names, const QString&)
{
    auto* window = new TFrmMutiFileSend(std::move(road), panel);
    window->m_mode = Receiving;
    window->m_jid = from;
    // The task is only noted here. Link, raw data and error handlers are attached when the user
    // begins, so until then a lost connection is the one event of the task that this window
    // handles.
    window->m_task = task;
    window->m_guid = task ? task->Guid() : QUuid();
    // A sender gone before 开始 takes its offer along.
    if (task) {
        // Between two files, or while one waits for the sender's next
        // datagram, nothing may come for a while: a sender whose side went
        // quiet is asked, and one that leaves the question unanswered ends
        // the receive.
        task->SetKeepAlive(true);
        QPointer<TFrmMutiFileSend> self(window);
        task->OnConnectionLost = [self](TMivoBaseUDPTask*) {
            if (self)
                self->ConnectionLost();
        };
    }
    window->m_candidates = candidates;
    TJabberSession* session = window->m_road.Session;
    // Files go to the folder from the preferences, or beside the application when none is set or
    // there is no session. The folder is created if it is missing.
    QString folder = session ? session->Prefs().GetString(IMConst::PrefXferPath) : QString();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    QDir().mkpath(folder);
    QStringList taken;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A name is the peer's word: only a base name inside the folder,
        // once, of a size the engine takes.
        const QString base = PeerBaseName(names.at(i));
        bool sizeOk = false;
        // The two lists come from the peer and may differ in length. A missing size reads as an
        // empty string, fails the conversion and marks the row as refused below instead of reading
        // past the list.
        const qint64 size = sizes.value(i).toLongLong(&sizeOk);
        const QString path = base.isEmpty() ? QString() : QDir(folder).filePath(base);
        QTreeWidgetItem* row = window->AddRow(window->m_lvThread, path.isEmpty() ? names.at(i) : path, sizeOk ? size : 0);
        // A refused row stays in the list, because a row's position is the file's index on the
        // wire: if row 1 of 3 were dropped, the sender's file 2 would land in the wrong row. The
        // flag set on ColPath keeps the user from renaming or cancelling it and makes StartThreads
        // send a stop for it.
        if (path.isEmpty() || taken.contains(path) || !sizeOk || size < 0 || size > FileEngine::MaxFileSize) {
            row->setText(ColName, base.isEmpty() ? QStringLiteral("?") : base);
            row->setText(ColStatus, FailedText);
            row->setData(ColPath, Qt::UserRole, true);
            window->SetRowImage(row, ImgFailed);
            continue;
        }
        taken << path;
    }
    // Refused rows count as open too: each one gets a writer that has to end before the transfer
    // is complete.
    window->m_openFiles = int(names.size());
    window->m_lvThread->setProperty("tag", window->m_openFiles);
    window->m_btnCreateTask->hide();
    window->m_btnDel->hide();
    window->m_btnBegin->setToolTip(QStringLiteral("接收全部文件"));
    window->show();
    if (session) {
        // The roster's nickname is shown when the sender is a known contact, otherwise the address
        // without its resource.
        QString nick = TJabberID(from).Jid();
        if (const TJabberRosterItem* item = session->Roster().Find(nick))
            nick = item->Nickname();
        DoNotify(*session, window, QStringLiteral("notify_oob"), QStringLiteral("文件来自 ") + nick, OobImage);
    }
    return window;
}

TMivoBaseUDPTask* TFrmMutiFileSend::Task() const
{
    return m_task.data();
}

bool TFrmMutiFileSend::Started() const
{
    // True from the offer or the acceptance until EnterIdle, and so also while the connection is
    // still being made and no threads exist yet. isHidden reports the button's own state, so the
    // answer holds even when the whole window sits in a tab that is not shown.
    return m_btnBegin->isHidden();
}

bool TFrmMutiFileSend::AddFile(const QString& path, qint64 size)
{
    // A negative size means the caller does not know it, and it is read from the disk.
    if (size < 0)
        size = QFileInfo(path).size();
    if (size > FileEngine::MaxFileSize) {
        Toast(TooBigText);
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    for (int i = 0; i < m_lvThread->topLevelItemCount(); ++i) {
        // Names are compared without their folders, because the offer carries bare names and the
        // receiver puts them all into one folder. Adding a second "x.txt" from another directory
        // is refused.
        if (m_lvThread->topLevelItem(i)->text(ColName) == name) {
            Toast(QStringLiteral("文件") + u'"' + name + u'"' + QStringLiteral(",已存在！"));
            return false;
        }
    }
    AddRow(m_lvThread, path, size);
    return true;
}

void TFrmMutiFileSend::FilesDropped(const QStringList& paths)
{
    if (m_mode != Sending)
        return;
    // A sender's add button is disabled from the offer until idle. Rows added in that time would
    // not be part of the offer the peer has already received.
    if (!m_btnCreateTask->isEnabled()) {
        Toast(QStringLiteral("正在发送文件中，不能添加文件到列表!"));
        return;
    }
    for (const QString& path : paths)
        AddFile(path);
}

void TFrmMutiFileSend::BtnCreateTaskClick()
{
    const QStringList paths = TModalGuard::Ask(this, [this] { return ZarnFileDialog::OpenFileNames(this, QStringLiteral("添加文件")); });
    // Events still run while the dialog is open, so the window may be on its way out when it
    // returns; the chosen files are then dropped.
    if (TModalGuard::Closing(this))
        return;
    for (const QString& path : paths)
        AddFile(path);
}

void TFrmMutiFileSend::BtnDelClick()
{
    const QList<QTreeWidgetItem*> selected = m_lvThread->selectedItems();
    if (selected.isEmpty())
        return;
    if (TModalGuard::Ask(this, [this] {
            return ZarnMessageBox::Show(this, QStringLiteral("您确认要把所选文件从列表中移除吗？"), QStringLiteral("移除文件"),
                                        ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No);
        }) != QMessageBox::Yes || TModalGuard::Closing(this))
        return;
    qDeleteAll(selected);
}

void TFrmMutiFileSend::RemoveRow(QTreeWidgetItem* row)
{
    // Rows may go only before the offer, since afterwards their positions are the file indexes
    // both sides use.
    if (!row || m_mode != Sending || Started())
        return;
    if (TModalGuard::Ask(this, [this] {
            return ZarnMessageBox::Show(this, QStringLiteral("您确认要把该文件从列表中移除吗？"), QStringLiteral("移除文件"),
                                        ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No);
        }) != QMessageBox::Yes || TModalGuard::Closing(this))
        return;
    // If the row belongs to the selection, the whole selection goes, otherwise just the row. The
    // selection is read after the question, so it is the one standing when the user answered.
    qDeleteAll(m_lvThread->selectedItems().contains(row) ? m_lvThread->selectedItems() : QList<QTreeWidgetItem*>{row});
}

void TFrmMutiFileSend::CancelRow(QTreeWidgetItem* row)
{
    if (!row || m_mode != Receiving || Started() || RowImage(row) == ImgCancelled || row->data(ColPath, Qt::UserRole).toBool())
        return;
    // The offer may end while the user is asked: its text stays on the row.
    if (TModalGuard::Ask(this, [this] {
            return ZarnMessageBox::Show(this, QStringLiteral("您确认要取消该文件的接受吗？"), QStringLiteral("取消文件"),
                                        ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No);
        }) != QMessageBox::Yes || TModalGuard::Closing(this))
        return;
    // The row is marked and not removed, which would shift the index of each file after it.
    // StartThreads later gives it a writer whose first act is to ask for a stop.
    row->setText(ColStatus, CancelledText);
    SetRowImage(row, ImgCancelled);
    m_lvThread->setProperty("tag", m_lvThread->property("tag").toInt() - 1);
}

void TFrmMutiFileSend::SaveAsRow(QTreeWidgetItem* row)
{
    if (!row || m_mode != Receiving || Started() || row->data(ColPath, Qt::UserRole).toBool())
        return;
    const QString chosen =
        TModalGuard::Ask(this, [&] { return ZarnFileDialog::SaveFileName(this, QStringLiteral("文件另存为"), row->text(ColPath)); });
    if (chosen.isEmpty() || TModalGuard::Closing(this))
        return;
    row->setText(ColPath, chosen);
    row->setText(ColName, QFileInfo(chosen).fileName());
    // With a single file, choosing its place is taken as accepting it, so the receive begins at
    // once. With several, the user can still set the others first.
    if (m_lvThread->topLevelItemCount() == 1)
        btnBeginClick();
}

void TFrmMutiFileSend::OpenFinished(QTreeWidgetItem* row, bool folder)
{
    if (!row)
        return;
    const QFileInfo file(row->text(ColPath));
    OpenLocalFile(this, folder ? file.absolutePath() : file.absoluteFilePath());
}

void TFrmMutiFileSend::ShowPopup(QTreeWidget* list, const QPoint& at)
{
    if (list == m_lvThread) {
        m_miSaveAs->setVisible(m_mode == Receiving);
        m_miCancel->setVisible(m_mode == Receiving);
        // A sender has no actions for waiting files, so its list opens no menu.
        if (m_mode == Receiving)
            m_popThread->popup(list->viewport()->mapToGlobal(at));
    } else {
        m_popFinish->popup(list->viewport()->mapToGlobal(at));
    }
}

bool TFrmMutiFileSend::eventFilter(QObject* watched, QEvent* event)
{
    // Both lists install this filter, but only Delete on the waiting list is handled and
    // swallowed. Once the transfer has started the key falls through to the base class, as the
    // rows must then stay.
    if (watched == m_lvThread && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && !Started()) {
        if (m_mode == Receiving)
            CancelRow(m_lvThread->currentItem());
        else
            RemoveRow(m_lvThread->currentItem());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Ties the window to a task: a fresh link for the threads, and handlers that all go through a
// guarded pointer, since the task and the link can outlive the window. Must run before the task
// connects, or its first status and datagrams would find no handler.
void TFrmMutiFileSend::AttachTask(TMivoBaseUDPTask* task)
{
    m_task = task;
    m_guid = task->Guid();
    m_link = std::make_shared<TEngineLink>();
    QPointer<TFrmMutiFileSend> self(this);
    m_link->SetWindow(
        this, [self](quint16 index, int percent) {
            if (self)
                self->Progress(index, percent);
        },
        [self](qint64 bytes) {
            if (self) {
                // Two counts are kept: m_sent is cleared by RateTick each second and gives the
                // rate, m_sentTotal is not cleared there.
                self->m_sent += bytes;
                self->m_sentTotal += bytes;
            }
        });
    // The threads send through the link; a task freed under the window
    // (the session ended) takes the way out with it.
    std::weak_ptr<TEngineLink> link = m_link;
    connect(task, &QObject::destroyed, this, [link] {
        if (auto alive = link.lock())
            alive->SetSink(nullptr);
    });
    task->OnRawData = [self](TMivoBaseUDPTask*, const QByteArray& datagram) {
        if (self)
            self->RouteRaw(datagram);
    };
    task->OnStatus = [self](TMivoBaseUDPTask*) {
        if (self)
            self->TaskStatus();
    };
    task->OnError = [self](TMivoBaseUDPTask*) {
        if (self)
            self->TaskError();
    };
    task->OnConnectionLost = [self](TMivoBaseUDPTask*) {
        if (self)
            self->ConnectionLost();
    };
    UpdateSink();
}

void TFrmMutiFileSend::UpdateSink()
{
    if (!m_task || !m_link)
        return;
    const QHostAddress host = m_task->PeerIP();
    const quint16 port = m_task->PeerPort();
    const QString peer = host.toString() + u':' + QString::number(port);
    // RouteRaw calls this for each datagram, so the sink is replaced only when the peer's address
    // or port has really changed, as it may once the task settles on a working candidate.
    if (peer == m_sinkPeer)
        return;
    m_sinkPeer = peer;
    TMivoUDPController* controller = &m_task->Controller();
    // Controller, host and port are captured by value, so sending a packet does not read the task.
    m_link->SetSink([controller, host, port](const QByteArray& packet) {
        controller->SendTo(host, port, packet.constData(), packet.size());
    });
}

void TFrmMutiFileSend::btnBeginClick()
{
    // The receiver accepts the task that came with the offer and connects to the sender's
    // candidates. The sender makes a new task for each offer and waits for the peer. Both then
    // meet in TaskStatus, which starts the threads.
    if (m_mode == Receiving) {
        if (m_lvThread->topLevelItemCount() == 0) {
            Toast(QStringLiteral("无文件可以接收！"));
            return;
        }
        // The pointer to the task turns null when the task is freed elsewhere, for example with
        // the session. Nothing is left to receive then, so the window closes.
        if (!m_task) {
            Toast(QStringLiteral("无法接收文件"));
            close();
            return;
        }
        AttachTask(m_task.data());
        m_task->ConnectTo(m_candidates);
    } else {
        if (Running()) {
            Toast(QStringLiteral("上一个发送任务还未结束，请稍候"));
            return;
        }
        // An offer to a contact that is offline would only come back refused.
        if (!PeerOnline()) {
            Toast(MediaConst::PeerOfflineText);
            UpdateBegin();
            return;
        }
        if (m_lvThread->topLevelItemCount() == 0) {
            Toast(QStringLiteral("请选择要发送的文件"));
            return;
        }
        // Runs from the end, because deleting a row moves the later ones up and a forward loop
        // would skip the next.
        for (int i = m_lvThread->topLevelItemCount() - 1; i >= 0; --i)
            if (RowImage(m_lvThread->topLevelItem(i)) == ImgDone)
                delete m_lvThread->topLevelItem(i);
        if (m_lvThread->topLevelItemCount() == 0)
            return;
        // A stopped or finished transfer leaves its task in place; it is freed here, before a new
        // one with its own guid takes over.
        delete m_task.data();
        m_candidatesSent = false;
        if (!m_road.Controller)
            return;
        auto* task = new TMivoBaseUDPTask(*m_road.Controller, QUuid::createUuid());
        task->SetPeerJID(m_jid);
        // A receiver whose side went quiet is asked, as the receiver asks a
        // sender, and one that leaves the question unanswered ends the send
        // then, not when the engine gives each file up a minute later.
        task->SetKeepAlive(true);
        AttachTask(task);
        TUDPOfferBody body;
        body.Type = MediaConst::TypeMultiFile;
        body.HasDesc = true;
        // A file's place in these two lists becomes its index on the wire. StartThreads numbers
        // the rows the same way, so the list may not change in between, which is why adding and
        // deleting are disabled below.
        for (int i = 0; i < m_lvThread->topLevelItemCount(); ++i) {
            body.FileNames << m_lvThread->topLevelItem(i)->text(ColName);
            body.FileSizes << m_lvThread->topLevelItem(i)->text(ColBytes);
        }
        m_openFiles = m_lvThread->topLevelItemCount();
        m_lvThread->setProperty("tag", m_openFiles);
        const QString offerId = m_road.SendOffer ? m_road.SendOffer(*task, body) : QString();
        // Only an offer that went out with an id can be matched to an answer. The watcher belongs
        // to the window and is dropped once the peer connects, answers, or the window closes.
        if (m_road.Session && !offerId.isEmpty())
            m_refusal = std::make_unique<TOfferRefusal>(*m_road.Session, m_jid, offerId, [this](TOfferRefusal::Answer answer) {
                OfferAnswered(answer == TOfferRefusal::Answer::Refused);
            });
    }
    m_btnCreateTask->setEnabled(false);
    m_btnDel->setEnabled(false);
    m_btnBegin->hide();
    m_btnStop->show();
    // Stop acts on running threads, so it stays disabled until StartThreads has made them.
    m_btnStop->setEnabled(false);
}

void TFrmMutiFileSend::TaskStatus()
{
    // The status can be reported more than once; the test for running threads makes sure that one
    // connection starts them a single time, and the test for Started ignores a connection the user
    // has not asked for.
    if (m_task && m_task->Status() == MediaConst::StConnected && !Running() && Started()) {
        // The peer took the offer: a late error answer is no refusal.
        m_refusal.reset();
        StartThreads();
    }
}

void TFrmMutiFileSend::OfferAnswered(bool refused)
{
    m_refusal.reset();
    // An answer counts only while the sender waits. Once files are moving, or the window is idle
    // again, it is ignored.
    if (m_mode != Sending || !m_task || Running() || !Started())
        return;
    const QString text = refused ? TOfferRefusal::RefusedText : TOfferRefusal::FailedText;
    for (int i = 0; i < m_lvThread->topLevelItemCount(); ++i)
        m_lvThread->topLevelItem(i)->setText(ColStatus, text);
    m_panels[0]->setText(text);
    // The handler is removed before the task is deleted, so its end cannot come back as an error.
    // EnterIdle then shows Begin again and the same list can be offered anew.
    m_task->OnError = nullptr;
    m_candidatesSent = false;
    delete m_task.data();
    m_task = nullptr;
    EnterIdle();
}

void TFrmMutiFileSend::TaskError()
{
    // A peer that left the keep-alive question unanswered is gone as surely
    // as one whose presence went, also in the middle of a file.
    if (m_task && m_task->PeerSilent()) {
        ConnectionLost();
        return;
    }
    // Errors are of interest only between Begin and the first thread. While files run, each thread
    // judges its own file, and before Begin nothing has been attempted.
    if (!m_task || Running() || !Started())
        return;
    // A receiver none of whose tries reached the sender offers its own
    // candidates once, so the sender can try the other way round.
    if (m_mode == Receiving && m_task->Status() == MediaConst::StConnecting && !m_candidatesSent) {
        m_candidatesSent = true;
        if (m_road.SendCandidates)
            m_road.SendCandidates(*m_task);
        return;
    }
    // Otherwise the transfer cannot start: say so and take the list back,
    // instead of staying started for ever.
    m_task->OnError = nullptr;
    m_candidatesSent = false;
    if (m_mode == Sending) {
        delete m_task.data();
        m_task = nullptr;
        EndWith([](TFrmMutiFileSend& window) {
            Toast(SendLost);
            window.EnterIdle();
        });
        return;
    }
    // The receiver tried the sender's candidates and offered its own: the
    // sender is not coming (gone, or its side fell silent). The offer ends
    // with the task that waited for it, instead of staying bound to the
    // sender.
    OfferGone(ReceiveLost, true);
}

void TFrmMutiFileSend::LetTaskGo()
{
    if (!m_task)
        return;
    // The handlers go first, so nothing reaches the window in the time before the deletion.
    // Deletion is deferred because the callers may be running inside one of the task's own
    // callbacks, and m_task is cleared at once so that later checks see no task.
    m_task->OnError = nullptr;
    m_task->OnConnectionLost = nullptr;
    m_task->deleteLater();
    m_task = nullptr;
    m_candidatesSent = false;
}

void TFrmMutiFileSend::EndWith(std::function<void(TFrmMutiFileSend&)> end)
{
    // The ending may run after this call has returned, so the window is held by a guarded pointer
    // and handed to the function afresh. Endings should therefore use their parameter and not
    // capture this.
    QPointer<TFrmMutiFileSend> self(this);
    TModalGuard::End(this, [self, end = std::move(end)] {
        if (self)
            end(*self);
    });
}

void TFrmMutiFileSend::OfferGone(const QString& text, bool toast)
{
    // Read now, since the ending runs later and EnterIdle changes the answer.
    const bool started = Started();
    LetTaskGo();
    EndWith([text, toast, started](TFrmMutiFileSend& window) {
        if (toast)
            Toast(text);
        if (started)
            window.EnterIdle();
        for (int i = 0; i < window.m_lvThread->topLevelItemCount(); ++i)
            window.m_lvThread->topLevelItem(i)->setText(ColStatus, text);
        window.m_panels[0]->setText(text);
        // A window that never began has not been through EnterIdle, so its Begin button is still
        // enabled; without a task there is nothing left to accept.
        window.m_btnBegin->setEnabled(false);
    });
}

void TFrmMutiFileSend::ConnectionLost()
{
    // Three cases: an offer not yet accepted is simply over, a window without a task or a transfer
    // has nothing to lose, and a started one ends below, with its open files marked as failed.
    if (m_task && m_mode == Receiving && !Started()) {
        OfferGone(MediaConst::PeerOfflineText);
        return;
    }
    if (!m_task || !Started())
        return;
    // Without this the engine keeps sending into silence until its own
    // limit gives each file up, a minute later.
    LetTaskGo();
    EndWith([](TFrmMutiFileSend& window) {
        Toast(window.m_mode == Sending ? SendLost : ReceiveLost);
        if (!window.Running()) {
            window.EnterIdle();
            return;
        }
        // Progress sets entries of m_finished but does not resize it, so the loop stays valid even
        // when the last failure runs AllFinished and clears m_rows.
        for (size_t i = 0; i < window.m_finished.size(); ++i)
            if (!window.m_finished[i])
                window.Progress(quint16(i), -1);
        // The last failed file returned the window to idle, with the failure shown.
        if (window.Running())
            window.EnterIdle();
    });
}

void TFrmMutiFileSend::SessionLost()
{
    // The messaging connection dropped: the peer sees this side go offline
    // and ends its own, and the engine would resend into a peer that no
    // longer listens. What is not through ends now, the peer's engine told
    // over the transfer's own channel, which still works. A window already
    // leaving (the session's end closed it first) has said all it will.
    if (m_leaving || m_closed || !m_task || !Started())
        return;
    // The stop packets are requested first, while the link and the task are still there; LetTaskGo
    // comes only after the threads have been dealt with.
    StopOpenFiles();
    // Marked failed while the threads run: the last one joins them, while
    // the task still carries their stop packets.
    if (Running())
        for (size_t i = 0; i < m_finished.size(); ++i)
            if (!m_finished[i])
                Progress(quint16(i), -1);
    LetTaskGo();
    // Only the message and a leftover return to idle are deferred. If files were running, the last
    // Progress call above has already made the window idle, and the test for Started avoids doing
    // it twice.
    EndWith([](TFrmMutiFileSend& window) {
        Toast(window.m_mode == Sending ? SendLost : ReceiveLost);
        if (window.Started())
            window.EnterIdle();
    });
}

void TFrmMutiFileSend::StartThreads()
{
    UpdateSink();
    const int count = m_lvThread->topLevelItemCount();
    m_rows.clear();
    // m_rows, m_finished, m_finalReplies and the thread list of the current mode are filled in row
    // order, so one index means the same file in all of them. Replies kept from an earlier
    // transfer are dropped here.
    m_finished.assign(size_t(count), false);
    m_finalReplies.assign(size_t(count), QByteArray());
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* row = m_lvThread->topLevelItem(i);
        m_rows.push_back(row);
        if (m_mode == Receiving) {
            auto writer = std::make_unique<TWriteFileThread>(m_link, quint16(i), m_guid, row->text(ColPath),
                                                             TJabberID(m_jid).Jid(), m_road.Timing);
            writer->SetPollInterval(count);
            const bool refused = row->data(ColPath, Qt::UserRole).toBool();
            // A cancelled or refused file still gets a writer, so that later files keep their
            // index and the sender is told to stop. The request is made before the thread starts,
            // and the row keeps its text.
            if (RowImage(row) == ImgCancelled || refused)
                writer->SendStop();
            else
                row->setText(ColStatus, QStringLiteral("开始接受"));
            writer->Start();
            m_writers.push_back(std::move(writer));
        } else {
            auto sender = std::make_unique<TFileSendThread>(m_link, quint16(i), m_guid, row->text(ColPath), m_road.Timing);
            row->setText(ColStatus, QStringLiteral("开始发送"));
            sender->Start();
            m_senders.push_back(std::move(sender));
        }
    }
    m_btnStop->setEnabled(true);
    m_elapsed = 0;
    if (m_mode == Sending || count > 0)
        m_rateTimer->start();
}

void TFrmMutiFileSend::RouteRaw(const QByteArray& datagram)
{
    UpdateSink();
    // Works on a copy, since MarkDamaged may change the packet and the datagram belongs to the
    // task. A packet it rejects is dropped.
    QByteArray packet = datagram;
    if (!FileEngine::MarkDamaged(packet))
        return;
    // The file index is a little-endian 16-bit number at byte 9: the bytes 2C 01 mean file 300. It
    // comes from the network, so each use below is checked against the size of the list it
    // indexes.
    const quint16 index = qFromLittleEndian<quint16>(packet.constData() + 9);
    if (m_mode == Receiving) {
        if (packet.size() != FileEngine::FSSize)
            return;
        // A file already complete answers again with its last
        // acknowledgement: the sender may have lost it.
        if (index < m_finalReplies.size() && !m_finalReplies[index].isEmpty()) {
            if (m_link)
                m_link->Send(m_finalReplies[index], FileEngine::FRSize);
            return;
        }
        if (!Running() || index >= m_writers.size() || m_finished[index])
            return;
        // Only intact file blocks count towards the rate. A damaged packet is not counted but
        // still goes to its writer below.
        if (quint8(packet[FileEngine::FSFlagOffset]) != FileEngine::FlagDamaged &&
            std::memcmp(packet.constData(), FileEngine::FSFile.constData(), 6) == 0) {
            // The length is the peer's claim and is held between 0 and one block, so a negative or
            // huge value cannot spoil the displayed rate.
            const qint64 bytes = std::clamp<qint64>(qFromLittleEndian<qint32>(packet.constData() + 27), 0, FileEngine::BlockSize);
            m_received += bytes;
            m_receivedTotal += bytes;
        }
        // Called with the number of files still open, so a writer's interval follows the load as
        // other files finish.
        m_writers[index]->AdjustPollInterval(m_openFiles);
        m_writers[index]->PacketArrived(packet);
    } else {
        if (packet.size() != FileEngine::FRSize || !Running() || index >= m_senders.size() || m_finished[index])
            return;
        // A sender receives acknowledgements of one fixed size, so that size is what counts as
        // received.
        m_received += FileEngine::FRSize;
        m_receivedTotal += FileEngine::FRSize;
        m_senders[index]->PacketArrived(packet);
    }
}

// Takes a percentage from 0 to 100, or -1 for a failed file. Reports for a file that has already
// ended, or arriving after the rows were cleared, are ignored, so a file is counted out only once.
void TFrmMutiFileSend::Progress(quint16 index, int percent)
{
    if (!Running() || index >= m_rows.size() || m_finished[index])
        return;
    QTreeWidgetItem* row = m_rows[index];
    // A cancelled row keeps its text through progress and failure. Its picture still turns to
    // failed, so AllFinished treats it like any other file that did not arrive.
    const bool cancelled = row->text(ColStatus) == CancelledText;
    if (!cancelled) {
        row->setText(ColStatus, Transferring);
        SetRowImage(row, ImgTransferring);
    }
    if (percent == -1) {
        if (!cancelled)
            row->setText(ColStatus, FailedText);
        SetRowImage(row, ImgFailed);
        m_finished[index] = true;
        --m_openFiles;
    } else if (percent == 100) {
        row->setText(ColStatus, m_mode == Receiving ? ReceivedDone : SentDone);
        SetRowImage(row, ImgDone);
        QString path = row->text(ColPath);
        if (m_mode == Receiving) {
            // The writer may have saved under another name than the row shows; the finished list
            // needs the real one to open the file.
            const QString finalName = m_writers[index]->FinalName();
            if (!finalName.isEmpty())
                path = finalName;
            m_finalReplies[index] = m_writers[index]->FinalReply();
        }
        // The finished list holds one row per path for completed files, so sending the same file
        // again reuses its row.
        QTreeWidgetItem* done = nullptr;
        for (int i = 0; i < m_lvFinish->topLevelItemCount(); ++i)
            if (m_lvFinish->topLevelItem(i)->text(ColPath) == path)
                done = m_lvFinish->topLevelItem(i);
        if (!done) {
            done = AddRow(m_lvFinish, path, row->text(ColBytes).toLongLong());
            done->setText(ColPercent, QStringLiteral("100%"));
            done->setText(ColStatus, FinishedDone);
        }
        SetRowImage(done, ImgDone);
        m_finished[index] = true;
        --m_openFiles;
    }
    // A failed file keeps its last percentage, which shows how far it got.
    if (percent != -1)
        row->setText(ColPercent, QString::number(percent) + u'%');
    m_lvThread->setProperty("tag", m_openFiles);
    // Has to stay the last step: AllFinished deletes or moves the rows, and the row pointer above
    // is no longer usable afterwards.
    if (std::all_of(m_finished.begin(), m_finished.end(), [](bool f) { return f; }))
        AllFinished();
}

void TFrmMutiFileSend::AllFinished()
{
    m_rateTimer->stop();
    m_elapsed = 0;
    // Worked out before the loop below deletes rows, since m_rows still points at all of them
    // here.
    const bool failed =
        std::any_of(m_rows.begin(), m_rows.end(), [](QTreeWidgetItem* row) { return RowImage(row) == ImgFailed; });
    for (QTreeWidgetItem* row : m_rows) {
        if (RowImage(row) == ImgDone) {
            // Completed files already have a row in the finished list. A sender's failed rows stay
            // where they are, so the next Begin offers just those again.
            delete row;
        } else if (m_mode == Receiving) {
            // What did not arrive moves to the finished list with its picture.
            QTreeWidgetItem* moved = m_lvThread->takeTopLevelItem(m_lvThread->indexOfTopLevelItem(row));
            if (moved)
                m_lvFinish->addTopLevelItem(moved);
        }
    }
    // Some of these pointers are now dangling, so the list is emptied before anything else can use
    // it.
    m_rows.clear();
    EnterIdle();
    // The rates of a transfer that broke off would read as if it ran on.
    if (failed)
        m_panels[1]->setText(FailedText);
}

void TFrmMutiFileSend::EnterIdle()
{
    m_rateTimer->stop();
    // Nothing moves any more: the last second's rates are over.
    m_panels[1]->clear();
    m_btnStop->hide();
    m_btnBegin->show();
    // A receiver's offer is good for one transfer, so its Begin stays disabled; a sender may offer
    // again.
    m_btnBegin->setEnabled(m_mode == Sending);
    m_btnDel->setEnabled(true);
    m_btnCreateTask->setEnabled(true);
    m_openFiles = 0;
    m_lvThread->setProperty("tag", 0);
    // The threads have to go before UpdateBegin, which does nothing while files are running, and
    // Begin has to be visible by then for the same reason.
    StopThreads();
    UpdateBegin();
}

bool TFrmMutiFileSend::PeerOnline() const
{
    return !m_peerOffline;
}

void TFrmMutiFileSend::UpdateBegin()
{
    // Only a sender's idle window offers anew.
    if (m_mode != Sending || Running() || m_btnBegin->isHidden())
        return;
    const bool online = PeerOnline();
    m_btnBegin->setEnabled(online);
    m_btnBegin->setToolTip(online ? QStringLiteral("开始发送文件") : MediaConst::PeerOfflineText);
    if (!online)
        m_panels[0]->setText(MediaConst::PeerOfflineText);
    else if (m_panels[0]->text() == MediaConst::PeerOfflineText)
        m_panels[0]->clear();
}

void TFrmMutiFileSend::WatchPeerPresence()
{
    if (!m_road.Session)
        return;
    m_presenceWatch = std::make_unique<TFactoryResponder>(*m_road.Session, QStringLiteral("/packet/presence"),
                                                          [this](TXMLTag& packet) { PeerPresence(packet); });
}

void TFrmMutiFileSend::PeerPresence(const TXMLTag& packet)
{
    const QString from = packet.GetAttribute(QStringLiteral("from"));
    const TJabberID who(from);
    const TJabberID contact(m_jid);
    // The contact is compared without case and without the resource; the resource decides below.
    // If the files go to the connection "pc", "phone" going offline changes nothing. If "pc" goes
    // offline and "phone" then reports in, "phone" becomes the target.
    if (who.Jid().compare(contact.Jid(), Qt::CaseInsensitive) != 0)
        return;
    const QString type = packet.GetAttribute(QStringLiteral("type"));
    if (type == u"unavailable") {
        // Only the connection the files go to counts.
        if (who.Resource() != contact.Resource())
            return;
        m_peerOffline = true;
    } else if (type.isEmpty()) {
        // Back, perhaps on another connection: the next offer goes there.
        if (m_peerOffline && !Running())
            m_jid = from;
        if (who.Resource() != TJabberID(m_jid).Resource())
            return;
        m_peerOffline = false;
    } else {
        // Presence packets of other types, such as subscription requests, say nothing about being
        // online.
        return;
    }
    UpdateBegin();
}

// Ends the threads on this side without telling the peer. Where the peer should know,
// StopOpenFiles has to come first.
void TFrmMutiFileSend::StopThreads()
{
    // Ended threads are joined at once; the link keeps posting into nothing.
    m_senders.clear();
    m_writers.clear();
}

void TFrmMutiFileSend::StopOpenFiles()
{
    // m_finished keeps its size after a transfer ends, while the thread lists are emptied. The two
    // size checks cover that, and they also pick the one list the current mode uses.
    for (size_t i = 0; i < m_finished.size(); ++i) {
        if (m_finished[i])
            continue;
        if (i < m_senders.size())
            m_senders[i]->SendStop();
        if (i < m_writers.size())
            m_writers[i]->SendStop();
    }
}

void TFrmMutiFileSend::BtnStopClick()
{
    if (!Running())
        return;
    StopOpenFiles();
    // With the rows cleared, progress reports still on their way find no row and are dropped. The
    // rows themselves stay in the list, and the task stays until the next Begin or the end of the
    // window.
    m_rows.clear();
    EnterIdle();
}

void TFrmMutiFileSend::RateTick()
{
    ++m_elapsed;
    // Hours, minutes and seconds since the threads started: 3725 seconds show as 01:02:05.
    m_panels[0]->setText(QStringLiteral("%1:%2:%3")
                             .arg(m_elapsed / 3600, 2, 10, QLatin1Char('0'))
                             .arg(m_elapsed / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(m_elapsed % 60, 2, 10, QLatin1Char('0')));
    m_panels[1]->setText(QStringLiteral("接收：") + FormatSize(m_received) + QStringLiteral("/S") + QStringLiteral(" 发送：") +
                         FormatSize(m_sent) + QStringLiteral("/S"));
    // The timer fires once a second, so what has gathered since the last tick is the rate, and the
    // counts start again from zero.
    m_received = 0;
    m_sent = 0;
}

void TFrmMutiFileSend::BtnCloseClick()
{
    // close() leads to closeEvent, which asks ConfirmLeave again; m_leaving makes that second call
    // pass without another question.
    if (!ConfirmLeave())
        return;
    close();
}

bool TFrmMutiFileSend::ConfirmLeave()
{
    if (m_leaving)
        return true;
    // The window can be destroyed while the question is open, so the pointer is tested before any
    // member is read after it.
    QPointer<TFrmMutiFileSend> self(this);
    if (Started()) {
        const auto answer = TModalGuard::Ask(this, [this] {
            return ZarnMessageBox::Show(this, QStringLiteral("文件正在传输中,您确认要退出窗口吗？"), QStringLiteral("提示"),
                                        ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No);
        });
        // The session ending while the user was asked closes the window
        // whatever the answer.
        if (!self || (answer != QMessageBox::Yes && !m_leaving))
            return false;
    }
    m_leaving = true;
    // Each file still open is stopped, so the peer's engine ends it now
    // rather than waiting out its silence limit for the rest; joined while
    // the link still carries their stop packets.
    StopOpenFiles();
    StopThreads();
    // A transfer that ended while the user was asked has let its task go:
    // nothing goes to the gone peer. The window still closes as asked, after
    // the ending has said why (its call was queued first).
    TellPeerClosing();
    return true;
}

void TFrmMutiFileSend::TellPeerClosing()
{
    if (m_peerTold || !m_task || !m_road.SendClose)
        return;
    // Set before the call, so that a second way out of the window cannot send the closing twice.
    m_peerTold = true;
    m_road.SendClose(*m_task);
}

void TFrmMutiFileSend::EndWithSession()
{
    StopOpenFiles();
    // Joined while the link still carries their stop packets: closing
    // detaches it first.
    StopThreads();
    // Makes closeEvent skip the question, and lets a question that is already open end as if the
    // user had agreed.
    m_leaving = true;
    // A peer known to be offline is not sent a closing.
    if (!m_peerOffline)
        TellPeerClosing();
    close();
}

void TFrmMutiFileSend::PeerClosed()
{
    // An offer not yet taken is over: 开始 would ask a sender that ended it.
    if (m_task && m_mode == Receiving && !Started())
        OfferGone(PeerClosedText, true);
    else
        Toast(PeerClosedText);
}

void TFrmMutiFileSend::closeEvent(QCloseEvent* event)
{
    // The window manager's close, a docked tab's and close() take the road
    // of 退出文件传输: asked while files go, and the peer told, once.
    QPointer<TFrmMutiFileSend> self(this);
    if (!ConfirmLeave()) {
        if (self)
            event->ignore();
        return;
    }
    // A second close event goes straight to the base class, so the cleanup runs once and Closed is
    // emitted once.
    if (m_closed) {
        QWidget::closeEvent(event);
        return;
    }
    m_closed = true;
    m_refusal.reset();
    m_rateTimer->stop();
    // ConfirmLeave or EndWithSession has joined the threads by now, so detaching loses no stop
    // packet, and StopThreads below finds its lists empty.
    if (m_link)
        m_link->Detach();
    StopThreads();
    emit Closed();
    QWidget::closeEvent(event);
}
