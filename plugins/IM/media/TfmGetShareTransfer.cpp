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
#include "TJabberID.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoUDPController.h"
#include "TMivoUDPHeader.h"
#include "TShareInflater.h"
#include "TXMLTag.h"

#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QUuid>

using GetShare::TShareTask;

namespace {

constexpr int ReplyTimeoutSeconds = 15;
constexpr int MaxUDPTasks = 3;
constexpr int KeyRole = Qt::UserRole + 1;
constexpr int WrittenRole = Qt::UserRole + 2;
constexpr int SizeRole = Qt::UserRole + 3;
constexpr int ProgressColumn = 3;
constexpr int WholeRange = 2147483647;

const QString ListBusyText = QStringLiteral("对方网络繁忙，无法获取共享列表");
const QString FileBusyText = QStringLiteral("对方网络繁忙，无法获取共享文件");
const QString TooManyText = QStringLiteral("一次不能同时下载超过三个文件！");
const QString DoneText = QStringLiteral("文件获取完毕！");
const QString FailedText = QStringLiteral("接收文件失败");
const QString TaskTypeList = QStringLiteral("getsharelist");
const QString TaskTypeFile = QStringLiteral("getsharefile");

QString FolderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

// One in-band transfer of the window: the list or one file.
struct TfmGetShare::TInBand
{
    QString Sid;
    bool List = false;
    QString RemotePath;
    QString TargetPath;
    qint64 ExpectedSize = 0;
    std::unique_ptr<QFile> Target;
    std::unique_ptr<TShareInflater> Inflate;
    qint64 Written = 0;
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
    for (const auto& entry : m_inBand) {
        TJabberIBBTask* task = m_ibb().FindTask(entry->Sid);
        if (!task)
            continue;
        task->OnData = nullptr;
        task->OnDestroy = nullptr;
        task->Close();
    }
    for (const auto& entry : m_inBand) {
        if (entry->Target && !entry->Finished)
            entry->Target->remove();
    }
    m_inBand.clear();
    const auto tasks = m_tasks;
    for (const QPointer<TShareTask>& task : tasks) {
        if (!task)
            continue;
        if (task->TaskKind() == TShareTask::File && !task->Released())
            task->DiscardTarget();
        DropTask(task);
    }
}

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

int TfmGetShare::DownloadCount() const
{
    return lvTask->topLevelItemCount();
}

TShareTask* TfmGetShare::FindTask(const QString& guid) const
{
    for (const QPointer<TShareTask>& task : m_tasks) {
        if (task && GuidText(task->Guid()) == guid)
            return task;
    }
    return nullptr;
}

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
    m_tasks.emplace_back(task);
    return task;
}

void TfmGetShare::DropTask(TShareTask* task)
{
    std::erase_if(m_tasks, [task](const QPointer<TShareTask>& held) { return !held || held == task; });
    if (!task)
        return;
    task->OnStatus = nullptr;
    task->OnReceived = nullptr;
    task->OnError = nullptr;
    task->StopWatch();
    task->CloseTarget();
    // The task may be inside one of its own reports; one that received its
    // closing datagram frees itself.
    if (!task->Released())
        task->deleteLater();
}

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

void TfmGetShare::RequestShareList()
{
    btnRefresh->setEnabled(false);
    bar->setRange(0, WholeRange);
    bar->setValue(0);
    m_listBuffer = std::make_unique<QByteArray>();
    for (const QPointer<TShareTask>& held : m_tasks) {
        // A fetch still running is replaced by the new one.
        if (held && held->TaskKind() == TShareTask::List) {
            DropTask(held);
            break;
        }
    }
    TShareTask* task = NewTask(TShareTask::List, QString(), QString(), 0);
    if (!SendRequest(*task)) {
        DropTask(task);
        m_listBuffer.reset();
        RequestShareListIBB();
    }
    RefreshRows();
}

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
        bar->setRange(0, int(std::clamp<qint64>(size, 1, WholeRange)));
    }
    QPointer<TShareTask> held(task);
    task->Watch([this, held] { TaskStalled(held); });
}

QString TfmGetShare::TargetPathFor(const QString& remotePath, const QString& targetFolder) const
{
    const QString folder = targetFolder.isEmpty() ? LocalFolder() : targetFolder;
    if (folder.isEmpty())
        return {};
    // Two downloads of one name must not share a file before either exists.
    QStringList taken;
    for (const QPointer<TShareTask>& task : m_tasks) {
        if (task)
            taken << task->TargetPath();
    }
    for (const auto& entry : m_inBand)
        taken << entry->TargetPath;
    return GetShare::FreeTargetPath(folder, remotePath, taken);
}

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
    TShareTask* task = NewTask(TShareTask::File, remotePath, target, expectedSize);
    RefreshRows();
    if (!SendRequest(*task)) {
        DropTask(task);
        DownloadFileIBB(remotePath, FolderOf(target), expectedSize);
    }
}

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
        if (ok && size >= 0) {
            task->SetAnnouncedSize(size);
            bar->setRange(0, int(std::clamp<qint64>(size, 1, WholeRange)));
        }
    }
    QPointer<TShareTask> held(task);
    task->Watch([this, held] { TaskStalled(held); });
}

void TfmGetShare::TaskStatus(TShareTask* task)
{
    task->Touch();
    if (task->Status() == MediaConst::StConnected && !task->Opened())
        OpenTask(task);
}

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

void TfmGetShare::TaskReceived(TShareTask* task, const QByteArray& message)
{
    task->Touch();
    if (!task->Opened() && !OpenTask(task))
        return;
    const bool list = task->TaskKind() == TShareTask::List;
    if (!message.isEmpty()) {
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
        if (list)
            bar->setValue(int(std::min<qint64>(m_listBuffer->size(), bar->maximum())));
        else
            UpdateRow(GuidText(task->Guid()), task->Written(), task->Size());
        return;
    }
    // The empty message ends the transfer.
    if (list) {
        const QByteArray text = m_listBuffer ? *m_listBuffer : QByteArray();
        m_listBuffer.reset();
        DropTask(task);
        ShowShareList(text);
        btnRefresh->setEnabled(true);
    } else if (task->Complete()) {
        task->CloseTarget();
        DropTask(task);
        Toast(DoneText);
    } else {
        FailFile(task);
        DropTask(task);
    }
    RefreshRows();
}

void TfmGetShare::FailFile(TShareTask* task)
{
    task->DiscardTarget();
    Toast(FailedText);
}

void TfmGetShare::ListFailed()
{
    m_listBuffer.reset();
    Toast(ListBusyText);
    btnRefresh->setEnabled(true);
}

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
    // A transfer that broke off leaves no partial file behind.
    if (list) {
        ListFailed();
    } else {
        FailFile(task);
    }
    DropTask(task);
    RefreshRows();
}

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

TfmGetShare::TInBand& TfmGetShare::StartInBand(bool list, const QString& remotePath, const QString& targetPath, qint64 size)
{
    auto entry = std::make_unique<TInBand>();
    // A fresh GUID: two requests in the same minute must not share a stream.
    entry->Sid = GuidText(QUuid::createUuid());
    entry->List = list;
    entry->RemotePath = remotePath;
    entry->TargetPath = targetPath;
    entry->ExpectedSize = size;
    entry->Inflate = std::make_unique<TShareInflater>(list ? GetShare::MaxListBytes : size);
    TJabberIBBController& controller = m_ibb();
    auto task = std::make_unique<TJabberIBBTask>(controller, entry->Sid, m_jid);
    const QString sid = entry->Sid;
    QPointer<TfmGetShare> self(this);
    task->OnData = [self, sid, list](TXMLTag& packet) {
        if (!self)
            return;
        if (list)
            self->IBBListData(sid, packet);
        else
            self->IBBFileData(sid, packet);
    };
    task->OnDestroy = [self, sid] {
        if (self)
            self->IBBTaskDestroyed(sid);
    };
    TXMLTag* query = nullptr;
    auto request = task->NewPacket(QStringLiteral("set"), QString(), &query);
    TXMLTag* info = query->AddTag(QStringLiteral("taskinfo"));
    info->SetAttribute(QStringLiteral("tasktype"), list ? TaskTypeList : TaskTypeFile);
    if (!list)
        info->AddBasicTag(QStringLiteral("filename"), remotePath);
    controller.AddTask(sid, std::move(task));
    m_inBand.push_back(std::move(entry));
    m_inBandSeq = 0;
    m_inBandTotal = 0;
    controller.Session().SendTag(std::move(request));
    return *m_inBand.back();
}

void TfmGetShare::RequestShareListIBB()
{
    btnRefresh->setEnabled(false);
    m_inBandListText.clear();
    StartInBand(true, QString(), QString(), 0);
    RefreshRows();
}

void TfmGetShare::DownloadFileIBB(const QString& remotePath, const QString& targetFolder, qint64 expectedSize)
{
    const QString target = TargetPathFor(remotePath, targetFolder);
    if (target.isEmpty()) {
        Toast(FailedText);
        return;
    }
    auto file = std::make_unique<QFile>(target);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Toast(FailedText);
        return;
    }
    TInBand& entry = StartInBand(false, remotePath, target, expectedSize);
    entry.Target = std::move(file);
    RefreshRows();
}

bool TfmGetShare::FromContact(const TXMLTag& packet) const
{
    const TJabberID from(packet.GetAttribute(QStringLiteral("from")));
    const TJabberID contact(m_jid);
    return from.Jid().compare(contact.Jid(), Qt::CaseInsensitive) == 0 && from.Resource() == contact.Resource();
}

void TfmGetShare::AnswerPiece(TInBand& entry, TXMLTag& packet)
{
    const TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"));
    bool ok = false;
    const int seq = query->GetAttribute(QStringLiteral("seq")).toInt(&ok);
    if (ok)
        m_inBandSeq = seq;
    const int total = query->GetAttribute(QStringLiteral("totalseq")).toInt(&ok);
    if (ok)
        m_inBandTotal = total;
    if (m_inBandTotal > 0) {
        bar->setRange(0, 100);
        bar->setValue(int(std::clamp<qint64>((qint64(m_inBandSeq) + 1) * 100 / m_inBandTotal, 0, 100)));
    }
    auto answer = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    answer->SetAttribute(QStringLiteral("type"), QStringLiteral("result"));
    answer->SetAttribute(QStringLiteral("id"), packet.GetAttribute(QStringLiteral("id")));
    answer->SetAttribute(QStringLiteral("to"), m_jid);
    TXMLTag* q = answer->AddTag(QStringLiteral("query"));
    q->SetAttribute(QStringLiteral("xmlns"), IMConst::IbbNS);
    q->SetAttribute(QStringLiteral("sid"), entry.Sid);
    m_context.Session().SendTag(std::move(answer));
}

void TfmGetShare::IBBListData(const QString& sid, TXMLTag& packet)
{
    TInBand* entry = FindInBand(sid);
    TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"));
    if (!entry || !query || packet.GetAttribute(QStringLiteral("type")) != u"set" || !FromContact(packet))
        return;
    const QString data = query->GetBasicText(QStringLiteral("data"));
    // Base64 takes four characters for three bytes of the compressed list.
    if (m_inBandListText.size() + data.size() > GetShare::MaxListBytes / 3 * 4) {
        entry->Finished = true;
        ListFailed();
        EndInBand(sid);
        return;
    }
    m_inBandListText += data;
    AnswerPiece(*entry, packet);
    if (!query->TagExists(QStringLiteral("close")))
        return;
    const QByteArray compressed = QByteArray::fromBase64(m_inBandListText.toLatin1());
    m_inBandListText.clear();
    QByteArray text;
    const auto result = entry->Inflate->Feed(compressed.constData(), compressed.size(), [&](const char* bytes, qsizetype size) {
        text.append(bytes, size);
        return true;
    });
    entry->Finished = true;
    if (result != TShareInflater::Result::Ok && result != TShareInflater::Result::Ended) {
        ListFailed();
        return;
    }
    ShowShareList(text);
    btnRefresh->setEnabled(true);
}

void TfmGetShare::IBBFileData(const QString& sid, TXMLTag& packet)
{
    TInBand* entry = FindInBand(sid);
    TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"));
    if (!entry || !query || entry->Finished || packet.GetAttribute(QStringLiteral("type")) != u"set" || !FromContact(packet))
        return;
    const QByteArray piece = QByteArray::fromBase64(query->GetBasicText(QStringLiteral("data")).toLatin1());
    const auto result = entry->Inflate->Feed(piece.constData(), piece.size(), [&](const char* bytes, qsizetype size) {
        if (entry->Target->write(bytes, size) != size)
            return false;
        entry->Written += size;
        return true;
    });
    if (result == TShareInflater::Result::Broken || result == TShareInflater::Result::TooLarge) {
        // IBBTaskDestroyed removes the partial file and tells the user.
        EndInBand(sid);
        return;
    }
    UpdateRow(sid, entry->Written, entry->ExpectedSize);
    AnswerPiece(*entry, packet);
    if (!query->TagExists(QStringLiteral("close")))
        return;
    const bool complete = (entry->ExpectedSize == 0 && entry->Written == 0) ||
                          (entry->Inflate->Ended() && entry->Written == entry->ExpectedSize);
    if (!complete)
        return;
    entry->Finished = true;
    entry->Target->close();
    Toast(DoneText);
}

void TfmGetShare::EndInBand(const QString& sid)
{
    if (TJabberIBBTask* task = m_ibb().FindTask(sid))
        task->Close();
    else
        IBBTaskDestroyed(sid);
}

void TfmGetShare::IBBTaskDestroyed(const QString& sid)
{
    const auto at = std::find_if(m_inBand.begin(), m_inBand.end(), [&](const auto& entry) { return entry->Sid == sid; });
    if (at == m_inBand.end())
        return;
    std::unique_ptr<TInBand> entry = std::move(*at);
    m_inBand.erase(at);
    if (!entry->Finished) {
        // A stream that ended early or broke leaves nothing that looks complete.
        if (entry->List) {
            ListFailed();
        } else {
            entry->Target->close();
            entry->Target->remove();
            Toast(FailedText);
        }
    }
    RefreshRows();
}

void TfmGetShare::RefreshRows()
{
    lvTask->clear();
    auto addRow = [this](const QString& key, const QString& remote, const QString& target, qint64 size, qint64 written) {
        auto* row = new QTreeWidgetItem(lvTask);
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
