// Hostile whiteboard operations into a board bound to a task, from its
// contact: the input is cut into frames (one kind byte, a two-byte length,
// the bytes), each handed over as a task message or as the data of an
// in-band piece (with or without its close). Nothing may crash, and the
// board keeps its size and format.
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TWhiteboardPainter.h"
#include "TXMLTag.h"
#include "TfrmMivoWB.h"

#include "FuzzApp.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdint>

namespace {

const QString Contact = QStringLiteral("bob@localhost/B");

std::unique_ptr<TXMLTag> Piece(const QString& from, const QByteArray& data, bool close)
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("from"), from);
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
    iq->SetAttribute(QStringLiteral("id"), QStringLiteral("f"));
    TXMLTag* query = iq->AddTag(QStringLiteral("query"));
    query->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("http://jabber.org/protocol/ibb"));
    query->SetAttribute(QStringLiteral("sid"), QStringLiteral("whiteboard"));
    query->AddTag(QStringLiteral("taskinfo"))->SetAttribute(QStringLiteral("tasktype"), QStringLiteral("whiteboard"));
    query->AddBasicTag(QStringLiteral("data"), QString::fromLatin1(data.toBase64()));
    if (close)
        query->AddTag(QStringLiteral("close"));
    return iq;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 256 * 1024)
        return 0;
    FuzzApp<QApplication>();
    static QTemporaryDir dir;
    static TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    static TMediaContext context(session, TMediaContext::Options{0, {}, {}, 9, dir.path() + u'/'});
    auto* board = new TfrmMivoWB(context, Contact, false);
    board->AcceptTask(new TMivoBaseUDPTask(context.Controller(), QUuid::createUuid()), QStringLiteral("r1"), {});
    const auto* p = reinterpret_cast<const char*>(data);
    size_t at = 0;
    while (at + 3 <= size && board->Task()) {
        const quint8 kind = quint8(p[at]);
        const size_t length = std::min<size_t>(quint8(p[at + 1]) | (size_t(quint8(p[at + 2])) << 8), size - at - 3);
        const QByteArray frame(p + at + 3, qsizetype(length));
        at += 3 + length;
        switch (kind % 4) {
        case 0: board->TaskReceived(board->Task(), frame); break;
        case 1: board->HandleIBBPacket(*Piece(Contact, frame, false)); break;
        case 2: board->HandleIBBPacket(*Piece(Contact, frame, true)); break;
        default: board->HandleIBBPacket(*Piece(QStringLiteral("mallory@localhost/B"), frame, true)); break;
        }
    }
    if (board->Board().size() != QSize(WhiteboardPaint::BoardWidth, WhiteboardPaint::BoardHeight) ||
        board->Board().format() != QImage::Format_RGB32)
        __builtin_trap();
    delete board;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
