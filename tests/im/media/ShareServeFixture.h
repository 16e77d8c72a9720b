/*
 * Answers a browser's share requests by registering handlers on a media context and an in-band
 * controller. A UDP offer gets an iq reply, then its task's status callbacks pull the content
 * through one deflate stream, a block at a time. An in-band request is answered and sent in full
 * inside its handler. Both ways take their bytes from the same lookup, and each logs what was
 * asked in its own list. A second class passes a session's in-band packets to the controller.
 */
#pragma once

// The contact's side of the share browser for tests: it answers share-list
// and shared-file requests over UDP and in band with the wire forms the
// browser expects, serving the files by the path asked for.
#include "IMConstants.h"
#include "MediaConstants.h"
#include "TJabberIBBController.h"
#include "TJabberIBBTask.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"
#include "TZlibPipe.h"

#include <QFile>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class ShareServer
{
public:
    // Read whenever a UDP block is due, so a test may switch it during a transfer. The in-band
    // path does not look at it.
    enum class Mode {
        Normal,
        // One block, then silence.
        StallAfterFirst,
        // Blocks of zeros without end.
        Endless,
    };

    // The handlers hold this, so the server has to live as long as offers can arrive. They read
    // list and mode at the time of a request, so both may be set after construction.
    ShareServer(TMediaContext& context, TJabberIBBController& ibb) : m_context(context), m_ibb(ibb)
    {
        context.SetOfferHandler(MediaConst::TypeShareList, [this](const TUDPOffer& offer) { ServeUDP(offer, true); });
        context.SetOfferHandler(MediaConst::TypeShareFile, [this](const TUDPOffer& offer) { ServeUDP(offer, false); });
        ibb.SetOfferHandler(QStringLiteral("getsharelist"), [this](TXMLTag& packet) { ServeInBand(packet, true); });
        ibb.SetOfferHandler(QStringLiteral("getsharefile"), [this](TXMLTag& packet) { ServeInBand(packet, false); });
    }
    ~ShareServer()
    {
        // A task deleted elsewhere has turned its QPointer null and is skipped. The rest go here,
        // before the Serving records that their callbacks point to are freed.
        for (const auto& serve : m_serving) {
            if (serve->task)
                delete serve->task.data();
        }
    }

    QByteArray list;
    Mode mode = Mode::Normal;
    // Where the browser's candidates are reached (the relay); empty: as given.
    std::function<QStringList(const QStringList&)> mapHosts;
    // One entry per request served: "list" for the share list, otherwise the path. A held offer is
    // entered only when it is released.
    QStringList requested;
    QStringList inBandRequested;
    // Offers wait unanswered while set, until Release().
    bool hold = false;
    int Held() const { return int(m_held.size()); }
    void Release()
    {
        // Cleared first, or ServeUDP would queue the offers again. They are then served in the
        // order they came.
        hold = false;
        const auto held = std::move(m_held);
        m_held.clear();
        for (const auto& [offer, isList] : held)
            ServeUDP(offer, isList);
    }

private:
    struct Serving
    {
        // Guarded because the entry stays in m_serving even after its task is deleted.
        QPointer<TMivoBaseUDPTask> task;
        QByteArray data;
        // Bytes of data already taken; in Endless mode it counts blocks instead.
        qsizetype position = 0;
        // One stream for the whole transfer, since each block continues the deflate state of the
        // one before.
        std::unique_ptr<TZlibPipe> deflate;
        // Set when the final piece has been deflated; ended follows once SendEnd was called.
        bool lastSent = false;
        bool ended = false;
    };

    // A file that cannot be opened gives the same empty bytes as an empty file.
    QByteArray Content(bool isList, const QString& path) const
    {
        if (isList)
            return list;
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void ServeUDP(const TUDPOffer& offer, bool isList)
    {
        if (hold) {
            m_held.emplace_back(offer, isList);
            return;
        }
        requested << (isList ? QStringLiteral("list") : offer.FileName);
        auto serve = std::make_unique<Serving>();
        serve->task = offer.Task;
        serve->data = Content(isList, offer.FileName);
        serve->deflate = std::make_unique<TZlibPipe>(TZlibPipe::Mode::Deflate);
        auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
        iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
        iq->SetAttribute(QStringLiteral("to"), offer.From);
        // The reply carries the offer's own id, which ties it to the request.
        iq->SetAttribute(QStringLiteral("id"), offer.Id);
        TXMLTag* query = iq->AddTag(QStringLiteral("query"));
        query->SetAttribute(QStringLiteral("xmlns"), IMConst::IqUdpNS);
        query->AddBasicTag(QStringLiteral("type"), isList ? MediaConst::TypeShareList : MediaConst::TypeShareFile);
        query->AddBasicTag(QStringLiteral("sync"), QStringLiteral("true"));
        TXMLTag* desc = query->AddTag(QStringLiteral("desc"));
        desc->SetAttribute(QStringLiteral("filename"), isList ? QStringLiteral("sharelist.xml") : offer.FileName);
        // The size before deflating, not the number of bytes that go over the wire.
        desc->SetAttribute(QStringLiteral("filesize"), QString::number(serve->data.size()));
        m_context.Session().SendTag(std::move(iq));
        // Stays valid when m_serving grows, because the vector moves only the owning pointers and
        // not the Serving itself.
        Serving* raw = serve.get();
        // Connecting starts the first block and each sent status brings the next, so the task sets
        // the pace.
        offer.Task->OnStatus = [this, raw](TMivoBaseUDPTask* task) {
            if (task->Status() == MediaConst::StConnected || task->Status() == MediaConst::StSended)
                SendNext(*raw);
        };
        offer.Task->OnError = [this](TMivoBaseUDPTask* task) {
            if (task->Status() == MediaConst::StConnecting)
                m_context.SendCandidates(*task);
        };
        // Stored before ConnectTo, so the record already has its lasting owner if a callback runs
        // during that call.
        m_serving.push_back(std::move(serve));
        offer.Task->ConnectTo(mapHosts ? mapHosts(offer.Hosts) : offer.Hosts);
    }

    void SendNext(Serving& serve)
    {
        // Returning here takes nothing from the data, so a later status call goes on from the same
        // position.
        if (serve.ended || !serve.task || serve.task->Busy())
            return;
        // The closing datagram goes once the last block was taken.
        if (serve.lastSent) {
            serve.ended = true;
            serve.task->SendEnd();
            return;
        }
        // With 10,000 bytes the first 4,096 go out and then nothing. Content that fits in one
        // block still ends normally, because the lastSent test comes first.
        if (mode == Mode::StallAfterFirst && serve.position > 0)
            return;
        QByteArray block;
        if (mode == Mode::Endless) {
            // A mebibyte of zeros deflates to about a kilobyte, so the reader's inflated total
            // grows quickly from little traffic. lastSent stays false, so no end is sent.
            serve.deflate->Process(QByteArray(1024 * 1024, '\0'), block);
            serve.position += 1;
            serve.task->Send(block);
            return;
        }
        // 10,000 bytes go as 4,096, 4,096 and 1,808, the third being last. Exactly 8,192 make two
        // pieces with no empty third, and empty content makes one empty last piece that finishes
        // the stream.
        const QByteArray piece = serve.data.mid(serve.position, 4096);
        serve.position += piece.size();
        const bool last = serve.position >= serve.data.size();
        serve.deflate->Process(piece, block, last);
        serve.lastSent = last;
        // With no block to send there is no sent status to wait for, so the end goes at once.
        if (!block.isEmpty()) {
            serve.task->Send(block);
        } else if (last) {
            serve.ended = true;
            serve.task->SendEnd();
        }
    }

    // Runs to the end in one call, without waiting for acknowledgements, and pays no heed to hold.
    void ServeInBand(TXMLTag& packet, bool isList)
    {
        const QString from = packet.GetAttribute(QStringLiteral("from"));
        TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"));
        const QString sid = query->GetAttribute(QStringLiteral("sid"));
        const QString path = query->QueryXPData(QStringLiteral("/query/taskinfo/filename"));
        inBandRequested << (isList ? QStringLiteral("list") : path);
        auto task = std::make_unique<TJabberIBBTask>(m_ibb, sid, from);
        // Used after the controller has taken ownership, so it must not be touched once RemoveTask
        // is called.
        TJabberIBBTask* raw = task.get();
        m_ibb.AddTask(sid, std::move(task));
        auto answer = raw->NewPacket(QStringLiteral("result"), packet.GetAttribute(QStringLiteral("id")), nullptr);
        m_context.Session().SendTag(std::move(answer));
        const QByteArray data = Content(isList, path);
        if (isList) {
            // The list is one Base64 text of one zlib stream, sliced.
            QByteArray compressed;
            TZlibPipe(TZlibPipe::Mode::Deflate).Process(data, compressed, true);
            const QByteArray text = compressed.toBase64();
            // Rounds up: 10,000 characters give 14,095 / 4,096 = 3 pieces, the last of 1,808.
            const int pieces = int((text.size() + 4095) / 4096);
            for (int seq = 0; seq < pieces; ++seq)
                SendText(*raw, seq, pieces, text.mid(qsizetype(seq) * 4096, 4096), seq == pieces - 1);
        } else {
            // Pieces of 3,072 raw bytes, each deflated with a sync flush,
            // the last one finishing the stream and carrying the close.
            TZlibPipe deflate(TZlibPipe::Mode::Deflate);
            // 7,000 bytes give 2 full pieces and a rest of 856, so 3. An empty file still gets one
            // piece, which carries the close.
            const int pieces = std::max(int(data.size() / 3072 + (data.size() % 3072 ? 1 : 0)), 1);
            for (int seq = 0; seq < pieces; ++seq) {
                const bool last = seq == pieces - 1;
                QByteArray out;
                deflate.Process(data.mid(qsizetype(seq) * 3072, 3072), out, last);
                raw->SendPiece(seq, pieces, out, last);
            }
        }
        m_ibb.RemoveTask(sid);
    }

    // Takes text that is already Base64 and places it in the packet as it is, unlike SendPiece,
    // which is handed deflated bytes.
    void SendText(TJabberIBBTask& task, int seq, int total, const QByteArray& text, bool last)
    {
        TXMLTag* query = nullptr;
        auto packet = task.NewPacket(QStringLiteral("set"), QString(), &query);
        query->SetAttribute(QStringLiteral("seq"), QString::number(seq));
        query->SetAttribute(QStringLiteral("totalseq"), QString::number(total));
        query->AddBasicTag(QStringLiteral("data"), QString::fromLatin1(text));
        if (last)
            query->AddTag(QStringLiteral("close"));
        m_context.Session().SendTag(std::move(packet));
    }

    TMediaContext& m_context;
    TJabberIBBController& m_ibb;
    std::vector<std::unique_ptr<Serving>> m_serving;
    // The flag tells a list offer from a file offer.
    std::vector<std::pair<TUDPOffer, bool>> m_held;
};

// Routes a session's in-band packets into its controller.
class InBandRoute
{
public:
    // The callback refers to the controller, so the route must be destroyed before both the
    // controller and the session.
    InBandRoute(TJabberSession& session, TJabberIBBController& controller) : m_session(session)
    {
        m_id = session.RegisterCallback(QStringLiteral("/packet/iq/query[@xmlns=\"%1\"]").arg(IMConst::IbbNS),
                                        [&controller](const QString&, TXMLTag* tag) {
                                            if (tag)
                                                controller.Dispatch(*tag);
                                        });
    }
    ~InBandRoute() { m_session.UnRegisterCallback(m_id); }

private:
    TJabberSession& m_session;
    int m_id = -1;
};
