// Where instant mail comes into the client: the compose command, the
// history's open command, in-band and UDP offers and messages carrying an
// attachment.
#include "SafeFileWriter.h"
#include "TInstantForm.h"

#include "IMConstants.h"
#include "IMRoutines.h"
#include "InstantFormTexts.h"
#include "InstantMailFile.h"
#include "PeerFileName.h"
#include "ReceivedFileTarget.h"
#include "TExRichEdit.h"
#include "TJITInstantMail.h"
#include "TJabberIBBController.h"
#include "TJabberIBBTask.h"
#include "TJabberID.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TModalGuard.h"
#include "TMivoMedia.h"
#include "TUDPTransferTask.h"
#include "TXMLTag.h"
#include "ZarnMessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

namespace {

void RefuseOffer(TJabberSession& session, const TXMLTag& packet)
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("error"));
    iq->SetAttribute(QStringLiteral("id"), packet.GetAttribute(QStringLiteral("id")));
    iq->SetAttribute(QStringLiteral("to"), packet.GetAttribute(QStringLiteral("from")));
    if (const TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"))) {
        TXMLTag* q = iq->AddTag(QStringLiteral("query"));
        q->SetAttribute(QStringLiteral("xmlns"), IMConst::IbbNS);
        q->SetAttribute(QStringLiteral("sid"), query->GetAttribute(QStringLiteral("sid")));
    }
    TXMLTag* error = iq->AddTag(QStringLiteral("error"));
    error->SetAttribute(QStringLiteral("type"), QStringLiteral("cancel"));
    error->AddTag(QStringLiteral("forbidden"))
        ->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("urn:ietf:params:xml:ns:xmpp-stanzas"));
    session.SendTag(std::move(iq));
}

// The name in the folder, or with " (2)", " (3)" ... before the extension
// until it is free.
QString FreeName(const QString& folder, const QString& name)
{
    const QFileInfo info(name);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size());
    QString candidate = name;
    // Anything of the name is taken: a folder, and a link even when it
    // points nowhere (the new file is never written through it).
    const auto taken = [&](const QString& file) { return QFileInfo::exists(folder + file) || TargetTaken(folder + file); };
    for (int n = 2; taken(candidate); ++n)
        candidate = stem + QStringLiteral(" (%1)").arg(n) + suffix;
    return folder + candidate;
}

// The packets of an offered stream that come before the user accepted it.
struct EarlyPackets
{
    bool cancelled = false;
    bool pieces = false;
};

QString SenderCaption(const TJabberSession& session, const QString& jid)
{
    const TJabberID id(jid);
    const TJabberRosterItem* item = session.Roster().Find(id.Jid());
    if (!item)
        item = session.Roster().Find(jid);
    return item ? item->Nickname() : id.Jid();
}

} // namespace

TInstantForm* TInstantForm::StartInstantMail(const QString& jid)
{
    if (!MainSession)
        return nullptr;
    TJabberSession& session = *MainSession;
    QString full = jid;
    if (TJabberID(jid).Resource().isEmpty()) {
        const TJabberPres* pres = session.PPDB().FindPres(TJabberID(jid).Jid(), QString());
        if (!pres) {
            ZarnMessageBox::Show(nullptr, InstantText::OfflineBox, InstantText::ErrorCaption, ZarnMessageBox::Icon::Error);
            return nullptr;
        }
        full = pres->FromJID().Full();
    }
    auto* form = new TInstantForm(session, TMivoMedia::Install().IBBController());
    form->SetMode(ModeSend);
    form->SetPeerJid(full);
    ShowDockable(form);
    return form;
}

TInstantForm* TInstantForm::OpenInstantMail(const QString& fileName)
{
    const QString name = PeerBaseName(fileName);
    if (!MainSession || name.isEmpty())
        return nullptr;
    auto* form = new TInstantForm(*MainSession, TMivoMedia::Install().IBBController());
    form->ShowMailFile(InstantMail::ReceiveFolder() + name);
    return form;
}

TInstantForm* TInstantForm::ReceiveInstantMailIBB(TJabberSession& session, TJabberIBBController& controller,
                                                  const TXMLTag& packet)
{
    const QString from = packet.GetAttribute(QStringLiteral("from"));
    const TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"));
    const QString sid = query ? query->GetAttribute(QStringLiteral("sid")) : QString();
    if (sid.isEmpty())
        return nullptr;
    if (session.IsBlocked(from) || controller.FindTask(sid)) {
        RefuseOffer(session, packet);
        return nullptr;
    }
    TInstantForm* form = FindByGuid(session, sid);
    if (!form)
        form = new TInstantForm(session, controller);
    form->SetMode(ModeRead);
    form->m_peer = from;
    form->m_txtFrom->setText(SenderCaption(session, from));
    form->m_txtFrom->setToolTip(from);
    form->m_sid = sid;
    form->m_guid = sid;
    form->m_offerId = packet.GetAttribute(QStringLiteral("id"));
    const TXMLTag* info = query->GetFirstTag(QStringLiteral("taskinfo"));
    QString name = PeerBaseName(info ? info->GetBasicText(QStringLiteral("filename")) : QString());
    if (name.isEmpty())
        name = InstantMail::NewMailFileName();
    // A window whose UDP road did not come about settled its target before
    // it tried; the mail it waits for comes in-band instead.
    const bool settled = form->m_target && form->m_target->pos() == 0 && form->m_receiveName == name;
    form->m_receiveName = name;
    QPointer<TInstantForm> asked(form);
    QPointer<QObject> controllerAlive(&controller.Context());
    const std::shared_ptr<const bool> senderGone = controller.WatchPeer(from);
    // What the sender sends of this stream while the user is asked: its
    // close is its cancel, and a piece came before the mail was accepted.
    const auto early = std::make_shared<EarlyPackets>();
    if (!settled) {
        auto watch = std::make_unique<TJabberIBBTask>(controller, sid, from);
        watch->OnData = [early](TXMLTag& p) {
            const TXMLTag* q = p.GetFirstTag(QStringLiteral("query"));
            if (q && q->TagExists(QStringLiteral("close")))
                early->cancelled = true;
            else
                early->pieces = true;
        };
        controller.AddTask(sid, std::move(watch));
    }
    QString path = settled ? form->m_target->fileName() : form->ReceiveTarget(name);
    if (controllerAlive && !settled)
        if (TJabberIBBTask* watch = controller.FindTask(sid)) {
            watch->OnData = nullptr;
            controller.RemoveTask(sid);
        }
    if (!asked)
        return nullptr;
    // The session or its controller ended while the user was asked: nobody
    // is left to answer, and the window goes without a word.
    if (!controllerAlive || !session.Active()) {
        form->m_sid.clear();
        form->close();
        return nullptr;
    }
    // The sender went offline meanwhile: no mail will come, and nobody is
    // there to hear an answer.
    if (*senderGone) {
        form->m_sid.clear();
        form->ConnectionLost();
        return nullptr;
    }
    // The sender cancelled meanwhile: nothing is answered, nothing waited for.
    if (early->cancelled) {
        form->m_sid.clear();
        form->PeerCancelled();
        return nullptr;
    }
    // The window's own road ended while it asked (the UDP task it tried
    // heard the sender leave): it goes with that text.
    if (form->m_finished || TModalGuard::Closing(form)) {
        form->m_sid.clear();
        return nullptr;
    }
    // Pieces the sender sent before this side accepted were taken by no
    // one: the mail could not be written whole, so the offer is refused.
    if (early->pieces || (settled && controller.FindTask(sid)))
        path.clear();
    if (path.isEmpty() || (!settled && !form->OpenTarget(path))) {
        if (!path.isEmpty())
            TMessagingWindows::Current().ShowToast(InstantText::ReceiveFailed, IMConst::ToastImage);
        form->m_sid.clear();
        RefuseOffer(session, packet);
        form->close();
        return nullptr;
    }
    // The UDP road this window tried is over: its task stops its handshakes.
    if (form->m_udp) {
        disconnect(form->m_udp.get(), nullptr, form, nullptr);
        form->m_udp.release()->deleteLater();
    }
    auto task = std::make_unique<TJITRcvInstantMail>(controller, sid, from);
    TJITRcvInstantMail* raw = task.get();
    QPointer<TInstantForm> self(form);
    raw->OnData = [self](TXMLTag& p) {
        if (self)
            self->IBBPacket(p);
    };
    raw->OnPeerGone = [self] {
        if (self)
            self->ConnectionLost();
    };
    raw->OnDestroy = [self, sid] {
        if (self && self->m_sid == sid)
            self->m_sid.clear();
    };
    controller.AddTask(sid, std::move(task));
    raw->Acknowledge(form->m_offerId);
    form->m_offerId.clear();
    return form;
}

TInstantForm* TInstantForm::ReceiveInstantMailUDP(TJabberSession& session, TJabberIBBController& controller,
                                                  std::unique_ptr<TUDPTransferTask> task, const QString& sender,
                                                  const QStringList& hosts, qint64 fileSize, const QString& fileName,
                                                  const QString& offerId)
{
    if (!task || session.IsBlocked(sender))
        return nullptr;
    auto* form = new TInstantForm(session, controller);
    form->SetMode(ModeRead);
    form->m_guid = task->TaskId();
    form->m_udpHosts = hosts;
    form->m_peer = sender;
    form->m_txtFrom->setText(SenderCaption(session, sender));
    form->m_txtFrom->setToolTip(sender);
    QString name = PeerBaseName(fileName);
    form->m_receiveName = name.isEmpty() ? InstantMail::NewMailFileName() : name;
    form->m_announcedSize = fileSize;
    form->m_progress->setMaximum(int(qBound<qint64>(0, fileSize, InstantMail::MaxMailFileBytes)));
    form->m_udp = std::move(task);
    form->m_udpOfferId = offerId;
    // The sender may go offline or cancel at any step, the question about
    // the name included: the receive ends then, whatever the user answers.
    form->WatchUDPPeer();
    // The question about the name waits until the offer's stanza is handled:
    // a session that ends while it is open must not end under its handler.
    QTimer::singleShot(0, form, [form] { form->SettleAndConnect(); });
    return form;
}

TInstantForm* TInstantForm::ReceiveAttachmentMessage(TJabberSession& session, TJabberIBBController& controller,
                                                     const TXMLTag& message)
{
    const QString from = message.GetAttribute(QStringLiteral("from"));
    if (session.IsBlocked(from))
        return nullptr;
    const TXMLTag* attachment = message.GetFirstTag(QStringLiteral("attachment"));
    if (!attachment)
        return nullptr;
    const QString name = PeerBaseName(attachment->GetBasicText(QStringLiteral("filename")));
    auto bytes = QByteArray::fromBase64Encoding(attachment->GetBasicText(QStringLiteral("filedata")).toLatin1(),
                                                QByteArray::AbortOnBase64DecodingErrors);
    if (name.isEmpty() || !bytes)
        return nullptr;
    const QString inFolder = GetXferFilePath(session, name);
    const QString folder = inFolder.left(inFolder.size() - name.size());
    QDir().mkpath(folder);
    QFile file(FreeName(folder, name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return nullptr;
    // A cut-off attachment must not stand as if it had arrived whole.
    if (file.write(*bytes) != bytes.decoded.size() || !file.flush()) {
        file.close();
        file.remove();
        return nullptr;
    }
    file.close();
    auto* form = new TInstantForm(session, controller);
    form->SetMode(ModeRead);
    form->m_peer = from;
    form->m_txtMsg->setPlainText(message.GetBasicText(QStringLiteral("body")));
    form->m_txtSubject->setText(message.GetBasicText(QStringLiteral("subject")));
    form->m_mailFile = file.fileName();
    form->LayoutAttachments();
    form->show();
    return form;
}
