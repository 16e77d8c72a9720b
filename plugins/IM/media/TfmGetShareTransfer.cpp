// The share browser's transfers: requests over "Mivo:iq:udp", the UDP
// tasks that carry the list and the files, and the in-band road through
// the server when UDP cannot be used.
#include "TfmGetShare.h"

#include "GetShareList.h"
#include "GetShareTask.h"
#include "IMConstants.h"
#include "MediaConstants.h"
#include "StanzaErrors.h"
#include "TGetFileIQ.h"
#include "TJabberIBBController.h"
#include "TJabberIBBTask.h"
#include "TJITShare.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoUDPController.h"
#include "TMivoUDPHeader.h"
#include "TXMLTag.h"

#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QUuid>

using GetShare::TShareTask;

namespace {

// Handed to TGetFileIQ with each list or file request; when it runs out, the reply callbacks get
// IQTimeoutEvent and give the transfer up without an in-band retry.
constexpr int ReplyTimeoutSeconds = 15;
// Compared with UDPTaskCount(), which also counts a running list fetch: one list fetch and two
// files already fill the limit. In-band transfers are not counted.
constexpr int MaxUDPTasks = 3;
// The largest 32-bit int, because QProgressBar works in int while file sizes are qint64. It stands
// in as the range until a size is announced, and caps the sizes that are.
constexpr int WholeRange = 2147483647;

const QString ListBusyText = QStringLiteral("对方网络繁忙，无法获取共享列表");
const QString FileBusyText = QStringLiteral("对方网络繁忙，无法获取共享文件");
const QString TooManyText = QStringLiteral("一次不能同时下载超过三个文件！");
const QString DoneText = QStringLiteral("文件获取完毕！");
const QString FailedText = QStringLiteral("接收文件失败");

// Turns a target already chosen back into its folder, so that a download moving from UDP to in
// band can have its file name chosen anew there.
QString FolderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

// One in-band transfer of the window: the list or one file.
struct TfmGetShare::TInBand
{
    // Ties the entry to its task. The controller owns the task, and the window finds either one
    // only by this sid.
    QString Sid;
    bool List = false;
    QString RemotePath;
    QString TargetPath;
    // The size the download was requested with. It fills the size cell of the row and becomes
    // Written when the transfer is done.
    qint64 ExpectedSize = 0;
    qint64 Written = 0;
    // Done or failed, and said so.
    bool Finished = false;
};

// Built here, where the in-band entries are complete.
TfmGetShare::TfmGetShare(TMediaContext& context, TIBBControllerOf ibb, const QString& contactJid, QWidget* parent)
    : TfrmDockable(parent), m_context(context), m_ibb(std::move(ibb)), m_jid(contactJid)
{
    setObjectName(QStringLiteral("fmGetShare"));
    setWindowTitle(QStringLiteral("获取共享列表"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(820, 560);
    BuildWidgets();
    FinishCreate();
}

TfmGetShare::~TfmGetShare()
{
    // In-band tasks still running are closed (the contact hears of it);
    // their reports no longer reach this window.
    m_closing = true;
    // m_closing has to be set before this loop. Close() may report back through OnDestroy, and
    // IBBTaskDestroyed would then erase from the vector being walked; the QPointer in the
    // callbacks is still non-null while this destructor runs, so it alone would not stop them.
    for (const auto& entry : m_inBand) {
        if (TJabberIBBTask* task = m_ibb().FindTask(entry->Sid))
            task->Close();
    }
    m_inBand.clear();
    // DropTask erases from m_tasks, so the loop walks a copy.
    const auto tasks = m_tasks;
    for (const QPointer<TShareTask>& task : tasks) {
        if (!task)
            continue;
        if (task->TaskKind() == TShareTask::File && !task->Released())
            task->DiscardTarget();
        DropTask(task);
    }
}

// Entries are QPointers, so a task that was freed elsewhere reads as null and no longer takes up a
// slot, even before DropTask sweeps it out.
int TfmGetShare::UDPTaskCount() const
{
    int count = 0;
    for (const QPointer<TShareTask>& task : m_tasks)
        count += task ? 1 : 0;
    return count;
}

QStringList TfmGetShare::InBandSids() const
{
    QStringList sids;
    for (const auto& entry : m_inBand)
        sids << entry->Sid;
    return sids;
}

// Counts rows, not transfers, so it is only as current as the last RefreshRows().
int TfmGetShare::DownloadCount() const
{
    return lvTask->topLevelItemCount();
}

// Replies carry only the GUID, so this is how they reach their task. Null means the task was
// dropped or freed, and the reply handlers take that as a reason to ignore the reply.
TShareTask* TfmGetShare::FindTask(const QString& guid) const
{
    for (const QPointer<TShareTask>& task : m_tasks) {
        if (task && GuidText(task->Guid()) == guid)
            return task;
    }
    return nullptr;
}

// Creates a task, wires its events to this window and lists it. The list holds it weakly: every
// path that is finished with a task has to go through DropTask, which frees it. The casts in the
// callbacks hold because they are installed on a TShareTask only. Nothing is sent yet; SendRequest
// does that.
TShareTask* TfmGetShare::NewTask(int kind, const QString& remotePath, const QString& targetPath, qint64 size)
{
    auto* task = new TShareTask(m_context.Controller(), QUuid::createUuid(), TShareTask::Kind(kind), remotePath, targetPath, size);
    task->SetPeerJID(m_jid);
    QPointer<TfmGetShare> self(this);
    task->OnStatus = [self](TMivoBaseUDPTask* sender) {
        if (self)
            self->TaskStatus(static_cast<TShareTask*>(sender));
    };
    task->OnReceived = [self](TMivoBaseUDPTask* sender, const QByteArray& message) {
        if (self)
            self->TaskReceived(static_cast<TShareTask*>(sender), message);
    };
    task->OnError = [self](TMivoBaseUDPTask* sender) {
        if (self)
            self->TaskError(static_cast<TShareTask*>(sender));
    };
    // The contact's side is gone: waiting for its reply or its silence
    // would only hold the download up.
    task->OnConnectionLost = [self](TMivoBaseUDPTask* sender) {
        if (self)
            self->TaskBroke(static_cast<TShareTask*>(sender));
    };
    m_tasks.emplace_back(task);
    return task;
}

void TfmGetShare::DropTask(TShareTask* task)
{
    // Entries whose task has already gone are swept out in the same pass, so even a call with null
    // tidies the list.
    std::erase_if(m_tasks, [task](const QPointer<TShareTask>& held) { return !held || held == task; });
    if (!task)
        return;
    // The callbacks go first, so that neither stopping the watch nor discarding the target can
    // lead back into this window for a task it no longer lists.
    task->OnStatus = nullptr;
    task->OnReceived = nullptr;
    task->OnError = nullptr;
    task->OnConnectionLost = nullptr;
    task->StopWatch();
    // A download that completed was put in place before; anything else
    // leaves nothing behind.
    task->DiscardTarget();
    // The task may be inside one of its own reports; one that received its
    // closing datagram frees itself.
    if (!task->Released())
        task->deleteLater();
}

// Asks the contact to start sending. False means that nothing was sent and the caller has to drop
// the task and go in band; true says only that the request went out, and the answer comes later
// through ShareListReply or ShareFileReply.
bool TfmGetShare::SendRequest(TShareTask& task)
{
    // Without a socket nothing can arrive over UDP.
    if (!m_context.Controller().Bound())
        return false;
    QStringList hosts;
    m_context.Controller().GetHostList(&hosts);
    const QString guid = GuidText(task.Guid());
    const bool list = task.TaskKind() == TShareTask::List;
    QPointer<TfmGetShare> self(this);
    // The callback keeps the GUID and not the task, since the task may be dropped while the
    // request is still out. The same GUID goes out as taskid, which ties the request, the reply
    // and the UDP task together.
    auto* iq = new TGetFileIQ(
        m_context.Session(), ReplyTimeoutSeconds,
        [self, guid, list](const QString& event, TXMLTag* reply) {
            if (!self)
                return;
            if (list)
                self->ShareListReply(guid, event, reply);
            else
                self->ShareFileReply(guid, event, reply);
        },
        guid);
    iq->SetType(QStringLiteral("set"));
    iq->SetNamespace(IMConst::IqUdpNS);
    iq->SetDestination(m_jid);
    TXMLTag* query = iq->Query();
    query->AddBasicTag(QStringLiteral("taskid"), guid);
    query->AddBasicTag(QStringLiteral("type"), list ? MediaConst::TypeShareList : MediaConst::TypeShareFile);
    query->AddBasicTag(QStringLiteral("sync"), QStringLiteral("true"));
    if (!list)
        query->AddTag(QStringLiteral("desc"))->SetAttribute(QStringLiteral("filename"), task.RemotePath());
    for (const QString& host : hosts)
        query->AddBasicTag(QStringLiteral("host"), host);
    iq->Send();
    return true;
}

// Starts over with an empty buffer and a full-range bar. The refresh button stays off until the
// list is shown or the fetch fails, so each path that ends a fetch but keeps the window has to
// turn it on again.
void TfmGetShare::RequestShareList()
{
    btnRefresh->setEnabled(false);
    bar->setRange(0, WholeRange);
    bar->setValue(0);
    m_listBuffer = std::make_unique<QByteArray>();
    // DropTask changes m_tasks and ends the validity of this loop's iterators, hence the break
    // right after it. One pass is enough, as each new fetch first removes the one before it.
    for (const QPointer<TShareTask>& held : m_tasks) {
        // A fetch still running is replaced by the new one.
        if (held && held->TaskKind() == TShareTask::List) {
            DropTask(held);
            break;
        }
    }
    TShareTask* task = NewTask(TShareTask::List, QString(), QString(), 0);
    // No socket: the UDP task and its buffer are given up before the in-band request, which
    // delivers the whole list in one piece and needs no buffer.
    if (!SendRequest(*task)) {
        DropTask(task);
        m_listBuffer.reset();
        RequestShareListIBB();
    }
    RefreshRows();
}

// Sorts the answer to a list request. A timeout ends the fetch, an error without a code is a
// refusal and closes the window, and type "set" means the contact will send over UDP. Whatever
// else comes, including an error with a code, sends the request in band.
void TfmGetShare::ShareListReply(const QString& guid, const QString& event, TXMLTag* reply)
{
    TShareTask* task = FindTask(guid);
    // A fetch the window gave up or replaced has nothing more to say.
    if (!task)
        return;
    if (event == IMConst::IQTimeoutEvent) {
        Toast(ListBusyText);
        DropTask(task);
        m_listBuffer.reset();
        btnRefresh->setEnabled(true);
        return;
    }
    if (!reply)
        return;
    const QString type = reply->GetAttribute(QStringLiteral("type"));
    // Only the contact's own refusal comes without any code; a server
    // error (the contact gone, a service missing) carries one.
    if (type == u"error" && StanzaErrorCode(*reply) == 0) {
        DropTask(task);
        Toast(MediaConst::DeniedShareText);
        // WA_DeleteOnClose is set, so an accepted close frees the window; that is why the buffer
        // and the button are not reset on this path.
        close();
        return;
    }
    if (type != u"set") {
        DropTask(task);
        m_listBuffer.reset();
        RequestShareListIBB();
        return;
    }
    if (const TXMLTag* desc = reply->QueryXPTag(QStringLiteral("/iq/query/desc"))) {
        const qint64 size = desc->GetAttribute(QStringLiteral("filesize")).toLongLong();
        // The lower bound matters: a missing or unreadable size parses as 0, and QProgressBar
        // shows a range of 0 to 0 as a busy indicator. So 0 becomes 1, and 3221225472 bytes (3 GB)
        // become 2147483647.
        bar->setRange(0, int(std::clamp<qint64>(size, 1, WholeRange)));
    }
    // The watch starts only once the contact has accepted, as the IQ timeout covers the time
    // before. The QPointer turns null if the task goes first, and DropTask stops the watch, so the
    // captured this is not used after the window has dropped its tasks.
    QPointer<TShareTask> held(task);
    task->Watch([this, held] { TaskStalled(held); });
}

// Picks the local file for a download. An empty result means that there is no folder to write to,
// and callers report the download as failed.
QString TfmGetShare::TargetPathFor(const QString& remotePath, const QString& targetFolder) const
{
    const QString folder = targetFolder.isEmpty() ? LocalFolder() : targetFolder;
    if (folder.isEmpty())
        return {};
    // Two downloads of one name must not share a file before either exists.
    QStringList taken;
    // Paths of UDP and in-band downloads both count as taken. A download that changes over to in
    // band is dropped from m_tasks first, so its own old path does not block it here.
    for (const QPointer<TShareTask>& task : m_tasks) {
        if (task)
            taken << task->TargetPath();
    }
    for (const auto& entry : m_inBand)
        taken << entry->TargetPath;
    return GetShare::FreeTargetPath(folder, remotePath, taken);
}

// Starts a download over UDP and falls back to in band when there is no socket. The limit is
// checked before a target is chosen, so a refused download leaves no trace.
void TfmGetShare::DownloadFile(const QString& remotePath, const QString& targetFolder, qint64 expectedSize)
{
    if (UDPTaskCount() >= MaxUDPTasks) {
        Toast(TooManyText);
        return;
    }
    bar->setRange(0, WholeRange);
    const QString target = TargetPathFor(remotePath, targetFolder);
    if (target.isEmpty()) {
        Toast(FailedText);
        return;
    }
    // The task has to be listed before the request goes out, since ShareFileReply looks it up by
    // GUID.
    TShareTask* task = NewTask(TShareTask::File, remotePath, target, expectedSize);
    RefreshRows();
    if (!SendRequest(*task)) {
        DropTask(task);
        DownloadFileIBB(remotePath, FolderOf(target), expectedSize);
    }
}

// Unlike the list, a file that the contact or the server answers with an error is not tried in
// band: the error text is shown, or the busy text if there is none. Only a reply that is neither
// "error" nor "set" moves the download in band.
void TfmGetShare::ShareFileReply(const QString& guid, const QString& event, TXMLTag* reply)
{
    TShareTask* task = FindTask(guid);
    if (!task)
        return;
    if (event == IMConst::IQTimeoutEvent) {
        Toast(FileBusyText);
        DropTask(task);
        RefreshRows();
        return;
    }
    if (!reply)
        return;
    const QString type = reply->GetAttribute(QStringLiteral("type"));
    if (type == u"error") {
        const QString text = reply->QueryXPData(QStringLiteral("/iq/error"));
        Toast(text.isEmpty() ? FileBusyText : text);
        DropTask(task);
        RefreshRows();
        return;
    }
    if (type != u"set") {
        // Everything the in-band request needs is read before DropTask gives the task up.
        const QString remote = task->RemotePath();
        const QString folder = FolderOf(task->TargetPath());
        const qint64 size = task->ExpectedSize();
        DropTask(task);
        DownloadFileIBB(remote, folder, size);
        return;
    }
    if (const TXMLTag* desc = reply->QueryXPTag(QStringLiteral("/iq/query/desc"))) {
        bool ok = false;
        const qint64 size = desc->GetAttribute(QStringLiteral("filesize")).toLongLong(&ok);
        // A missing, malformed or negative size is ignored, and the task keeps the size it was
        // requested with. A size of 0 is valid and describes an empty file.
        if (ok && size >= 0) {
            task->SetAnnouncedSize(size);
            bar->setRange(0, int(std::clamp<qint64>(size, 1, WholeRange)));
        }
    }
    QPointer<TShareTask> held(task);
    task->Watch([this, held] { TaskStalled(held); });
}

// Status reports count as activity for the stall watch just as messages do. The target is opened
// on connecting; TaskReceived opens it as well, in case data comes in before this status.
void TfmGetShare::TaskStatus(TShareTask* task)
{
    task->Touch();
    if (task->Status() == MediaConst::StConnected && !task->Opened())
        OpenTask(task);
}

// The list has no size known in advance, so it is opened with the upper limit MaxListBytes, a file
// with its own size. On false the task has already been failed and dropped, so the caller must
// return without touching it.
bool TfmGetShare::OpenTask(TShareTask* task)
{
    const bool list = task->TaskKind() == TShareTask::List;
    if (task->Open(list ? GetShare::MaxListBytes : task->Size()))
        return true;
    FailFile(task);
    DropTask(task);
    RefreshRows();
    return false;
}

// Handles one message of a transfer. A non-empty message is data: list bytes gather in
// m_listBuffer, file bytes go to the task's target. An empty message is the end mark, and only
// then is the list shown or the file judged complete.
void TfmGetShare::TaskReceived(TShareTask* task, const QByteArray& message)
{
    task->Touch();
    if (!task->Opened() && !OpenTask(task))
        return;
    const bool list = task->TaskKind() == TShareTask::List;
    if (!message.isEmpty()) {
        // An earlier failure or fallback may have reset the buffer, and Take() needs one for a
        // list.
        if (list && !m_listBuffer)
            m_listBuffer = std::make_unique<QByteArray>();
        if (!task->Take(message, list ? m_listBuffer.get() : nullptr)) {
            if (list)
                ListFailed();
            else
                FailFile(task);
            DropTask(task);
            RefreshRows();
            return;
        }
        // Held to the bar's maximum, since the list may turn out longer than announced and
        // setValue() ignores values outside the range.
        if (list)
            bar->setValue(int(std::min<qint64>(m_listBuffer->size(), bar->maximum())));
        else
            UpdateRow(GuidText(task->Guid()), task->Written(), task->Size());
        return;
    }
    // The empty message ends the transfer.
    if (list) {
        // Copied out first, because the buffer and the task are both gone by the time the list is
        // shown.
        const QByteArray text = m_listBuffer ? *m_listBuffer : QByteArray();
        m_listBuffer.reset();
        DropTask(task);
        ShowShareList(text);
        btnRefresh->setEnabled(true);
    } else if (task->Complete() && task->CloseTarget()) {
        // Reached only if all the data came and CloseTarget() then succeeded; it is not tried on
        // an incomplete file. If either fails, the download ends as failed.
        DropTask(task);
        Toast(DoneText);
    } else {
        FailFile(task);
        DropTask(task);
    }
    RefreshRows();
}

// Only discards the file and tells the user. The task stays listed, so callers follow up with
// DropTask and RefreshRows.
void TfmGetShare::FailFile(TShareTask* task)
{
    task->DiscardTarget();
    Toast(FailedText);
}

// Shared by the UDP and the in-band list fetch. It leaves the task alone; the UDP callers drop
// theirs themselves.
void TfmGetShare::ListFailed()
{
    m_listBuffer.reset();
    Toast(ListBusyText);
    btnRefresh->setEnabled(true);
}

// Decides between a retry and a failure by how far the task got. With an empty or connecting
// status no connection was made, so the same request goes in band; with any other status the
// transfer counts as broken off and ends in TaskBroke.
void TfmGetShare::TaskError(TShareTask* task)
{
    const bool list = task->TaskKind() == TShareTask::List;
    // None of the contact's candidates could be reached: the server carries it.
    if (task->Status() == MediaConst::StConnecting || task->Status().isEmpty()) {
        const QString remote = task->RemotePath();
        const QString folder = FolderOf(task->TargetPath());
        const qint64 size = task->ExpectedSize();
        task->DiscardTarget();
        DropTask(task);
        if (list) {
            m_listBuffer.reset();
            RequestShareListIBB();
        } else {
            DownloadFileIBB(remote, folder, size);
        }
        RefreshRows();
        return;
    }
    TaskBroke(task);
}

void TfmGetShare::TaskBroke(TShareTask* task)
{
    // A transfer that broke off leaves no partial file behind.
    if (task->TaskKind() == TShareTask::List)
        ListFailed();
    else
        FailFile(task);
    DropTask(task);
    RefreshRows();
}

// The watch may fire after its task was freed, which the null test catches. Otherwise a stall is
// treated like an error: before the connection it leads in band, after it to failure.
void TfmGetShare::TaskStalled(TShareTask* task)
{
    if (task)
        TaskError(task);
}

// ---- In band ---------------------------------------------------------------

TfmGetShare::TInBand* TfmGetShare::FindInBand(const QString& sid) const
{
    for (const auto& entry : m_inBand) {
        if (entry->Sid == sid)
            return entry.get();
    }
    return nullptr;
}

// Sets up an in-band transfer in a fixed order: build the task, attach the callbacks, hand it to
// the controller, list the entry, then send the request. False comes back only when the target
// file cannot be set up; the user has been told by then and nothing was registered.
bool TfmGetShare::StartInBand(bool list, const QString& remotePath, const QString& targetPath, qint64 size)
{
    auto entry = std::make_unique<TInBand>();
    // A fresh GUID: two requests in the same minute must not share a stream.
    const QString sid = GuidText(QUuid::createUuid());
    entry->Sid = sid;
    entry->List = list;
    entry->RemotePath = remotePath;
    entry->TargetPath = targetPath;
    entry->ExpectedSize = size;
    TJabberIBBController& controller = m_ibb();
    QPointer<TfmGetShare> self(this);
    // Both tests are needed: the QPointer covers a window already gone, m_closing one whose
    // destructor is still running.
    auto alive = [self] { return self && !self->m_closing; };
    std::unique_ptr<TJITChunkReceiver> task;
    std::function<void()> request;
    if (list) {
        auto get = std::make_unique<TJITGetShareList>(controller, sid, m_jid);
        get->OnList = [alive, self, sid](const QByteArray& xml) {
            if (alive())
                self->IBBListData(sid, xml);
        };
        // A plain pointer, because ownership moves to the controller before the request is sent.
        TJITGetShareList* raw = get.get();
        request = [raw] { raw->Request(); };
        task = std::move(get);
    } else {
        auto get = std::make_unique<TJITGetShareFile>(controller, sid, m_jid, remotePath);
        if (!get->SetTarget(targetPath, size)) {
            Toast(FailedText);
            return false;
        }
        TJITGetShareFile* raw = get.get();
        get->OnDone = [alive, self, sid](const QString&) {
            if (alive())
                self->IBBFileDone(sid);
        };
        request = [raw] { raw->Request(); };
        task = std::move(get);
    }
    TJITChunkReceiver* raw = task.get();
    task->OnProgress = [alive, self, sid, raw](int seq, int total) {
        if (alive())
            self->IBBFileData(sid, seq, total, raw);
    };
    task->OnFailed = [alive, self, sid](const QString&) {
        if (alive())
            self->IBBFailed(sid);
    };
    task->OnDestroy = [alive, self, sid] {
        if (alive())
            self->IBBTaskDestroyed(sid);
    };
    controller.AddTask(sid, std::move(task));
    // Must come before request(): the reports find their entry by sid, and one that arrived
    // without an entry would be lost.
    m_inBand.push_back(std::move(entry));
    m_inBandSeq = 0;
    m_inBandTotal = 0;
    request();
    return true;
}

void TfmGetShare::RequestShareListIBB()
{
    btnRefresh->setEnabled(false);
    StartInBand(true, QString(), QString(), 0);
    RefreshRows();
}

// Chooses the target again rather than reusing a UDP task's path, and applies no limit on the
// number of downloads.
void TfmGetShare::DownloadFileIBB(const QString& remotePath, const QString& targetFolder, qint64 expectedSize)
{
    const QString target = TargetPathFor(remotePath, targetFolder);
    if (target.isEmpty()) {
        Toast(FailedText);
        return;
    }
    if (StartInBand(false, remotePath, target, expectedSize))
        RefreshRows();
}

// Runs for list and file transfers alike. All transfers share the one bar, so it shows whichever
// reported last.
void TfmGetShare::IBBFileData(const QString& sid, int seq, int total, TJITChunkReceiver* task)
{
    m_inBandSeq = seq;
    m_inBandTotal = total;
    // Guards the division. seq counts from 0, hence the + 1: seq 4 of 10 gives 5 * 100 / 10 = 50.
    // The 64-bit arithmetic keeps the multiplication from overflowing.
    if (total > 0) {
        bar->setRange(0, 100);
        bar->setValue(int(std::clamp<qint64>((qint64(seq) + 1) * 100 / total, 0, 100)));
    }
    TInBand* entry = FindInBand(sid);
    if (!entry || entry->List)
        return;
    // The cast is valid only after the List test above, because StartInBand creates a
    // TJITGetShareFile for every entry that is not a list.
    entry->Written = static_cast<TJITGetShareFile*>(task)->BytesWritten();
    UpdateRow(sid, entry->Written, entry->ExpectedSize);
}

// Marking the entry finished first keeps the later destruction of the task from being reported as
// a failure.
void TfmGetShare::IBBListData(const QString& sid, const QByteArray& xml)
{
    if (TInBand* entry = FindInBand(sid))
        entry->Finished = true;
    ShowShareList(xml);
    btnRefresh->setEnabled(true);
}

void TfmGetShare::IBBFileDone(const QString& sid)
{
    TInBand* entry = FindInBand(sid);
    if (!entry)
        return;
    entry->Finished = true;
    // The row is not redrawn here; it goes when the task is destroyed and its entry erased.
    entry->Written = entry->ExpectedSize;
    Toast(DoneText);
}

// Finished makes sure the user hears of each failure once, since a failed task reports again when
// it is destroyed.
void TfmGetShare::IBBFailed(const QString& sid)
{
    TInBand* entry = FindInBand(sid);
    if (!entry || entry->Finished)
        return;
    entry->Finished = true;
    // The task dropped what it had written: nothing looks complete.
    if (entry->List)
        ListFailed();
    else
        Toast(FailedText);
}

// The last report of an in-band task. One that ends without having said done or failed is counted
// as failed, and this has to happen before the erase, because IBBFailed still looks the entry up.
void TfmGetShare::IBBTaskDestroyed(const QString& sid)
{
    IBBFailed(sid);
    const auto at = std::find_if(m_inBand.begin(), m_inBand.end(), [&](const auto& entry) { return entry->Sid == sid; });
    if (at == m_inBand.end())
        return;
    m_inBand.erase(at);
    RefreshRows();
}

// Rebuilds the download rows from the two lists. clear() deletes the old items, so no row pointer
// may be kept across this call; rows are found again by the GUID or sid under KeyRole.
void TfmGetShare::RefreshRows()
{
    lvTask->clear();
    auto addRow = [this](const QString& key, const QString& remote, const QString& target, qint64 size, qint64 written) {
        auto* row = new QTreeWidgetItem(lvTask);
        // Remote paths may use backslashes, which QFileInfo takes as separators only on Windows.
        // Converted first, "docs\a.txt" gives "a.txt".
        row->setText(0, QFileInfo(QString(remote).replace(u'\\', u'/')).fileName());
        row->setText(1, target);
        row->setText(2, GetShare::SizeText(size));
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        row->setData(0, KeyRole, key);
        row->setData(ProgressColumn, WrittenRole, written);
        row->setData(ProgressColumn, SizeRole, size);
    };
    for (const QPointer<TShareTask>& task : m_tasks) {
        if (task && task->TaskKind() == TShareTask::File)
            addRow(GuidText(task->Guid()), task->RemotePath(), task->TargetPath(), task->Size(), task->Written());
    }
    for (const auto& entry : m_inBand) {
        if (!entry->List)
            addRow(entry->Sid, entry->RemotePath, entry->TargetPath, entry->ExpectedSize, entry->Written);
    }
}
