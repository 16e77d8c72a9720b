// Hostile in-band pieces into the receiving tasks of a file and of a share
// list, through the controller's dispatch: the bytes choose each packet's
// sender, type, counters, `close` and data (Base64 of the chosen bytes, or
// the bytes as text). A file reported complete must have a size its piece
// count allows; a failed one must leave no file at all.
#include "TJITFile.h"
#include "TJITShare.h"
#include "TJabberIBBController.h"
#include "TJabberSession.h"
#include "TXMLTag.h"

#include "FuzzApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

const QString Peer = QStringLiteral("p@x/r");

std::unique_ptr<TXMLTag> Piece(const QString& sid, quint8 flags, int seq, int total, const QByteArray& bytes)
{
    static const QString types[] = {QStringLiteral("set"), QStringLiteral("set"), QStringLiteral("result"), QStringLiteral("error")};
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), types[flags & 3]);
    iq->SetAttribute(QStringLiteral("from"), flags & 4 ? QStringLiteral("q@x/r") : Peer);
    iq->SetAttribute(QStringLiteral("id"), QString::number(seq));
    TXMLTag* query = iq->AddTag(QStringLiteral("query"));
    query->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("http://jabber.org/protocol/ibb"));
    query->SetAttribute(QStringLiteral("sid"), sid);
    if (!(flags & 8))
        query->SetAttribute(QStringLiteral("seq"), QString::number(seq));
    query->SetAttribute(QStringLiteral("totalseq"), QString::number(total));
    if (!(flags & 16))
        query->AddBasicTag(QStringLiteral("data"), flags & 32 ? QString::fromLatin1(bytes) : QString::fromLatin1(bytes.toBase64()));
    if (flags & 64)
        query->AddTag(QStringLiteral("close"));
    return iq;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 64 * 1024)
        return 0;
    FuzzApp<QCoreApplication>();
    static QTemporaryDir dir;
    static TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    static TJabberIBBController controller(session);
    const QString target = dir.filePath(QStringLiteral("t.bin"));
    QFile::remove(target);

    bool done = false;
    bool failed = false;
    auto file = std::make_unique<TJITRcvFile>(controller, QStringLiteral("f"), Peer, QStringLiteral("t.bin"));
    if (!file->SetTarget(target, data[0] & 1 ? -1 : data[0], nullptr))
        std::abort();
    file->OnDone = [&](const QString&) { done = true; };
    file->OnFailed = [&](const QString&) { failed = true; };
    controller.AddTask(QStringLiteral("f"), std::move(file));
    auto list = std::make_unique<TJITGetShareList>(controller, QStringLiteral("l"), Peer);
    list->OnList = [](const QByteArray& xml) {
        if (xml.size() > TJITGetShareList::MaxListBytes)
            std::abort();
    };
    controller.AddTask(QStringLiteral("l"), std::move(list));

    int total = 0;
    size_t at = 1;
    while (at + 4 <= size) {
        const quint8 flags = data[at];
        const int seq = data[at + 1] % 16;
        total = data[at + 2] % 16;
        const size_t length = qMin<size_t>(data[at + 3], size - at - 4);
        const QByteArray bytes(reinterpret_cast<const char*>(data) + at + 4, qsizetype(length));
        at += 4 + length;
        const QString sid = flags & 128 ? QStringLiteral("l") : QStringLiteral("f");
        controller.Dispatch(*Piece(sid, flags, seq, total, bytes));
    }
    if (done) {
        const qint64 written = QFileInfo(target).size();
        if (!QFile::exists(target) || written > 16 * 3072)
            std::abort();
    }
    if (failed && QFile::exists(target))
        std::abort();
    controller.RemoveTask(QStringLiteral("f"));
    controller.RemoveTask(QStringLiteral("l"));
    // Nothing but the target may ever appear in the folder.
    if (QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size() > 2)
        std::abort();
    QFile::remove(target);
    return 0;
}
