// Hostile datagrams into the UDP controller: the first byte picks the
// sender (the probe's host or a stranger) and whether a probe is out; the
// rest is one datagram for a controller with a normal and a media task.
// Nothing may crash, grow without bound or answer a stranger's probe text.
#include "MediaConstants.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMivoUDPHeader.h"

#include "FuzzApp.h"

#include <QCoreApplication>
#include <cstdint>

namespace {

class NoTicker : public TTicker
{
public:
    void Start(int, std::function<void()>) override {}
    void Stop() override {}
};

const QUuid kGuid = QUuid::fromString(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 8192)
        return 0;
    FuzzApp<QCoreApplication>();
    TMediaLink link;
    link.Connected = [] { return true; };
    link.LocalIP = [] { return QStringLiteral("127.0.0.1"); };
    link.Server = [] { return QStringLiteral("127.0.0.1"); };
    link.Tickers = [] { return std::unique_ptr<TTicker>(new NoTicker); };
    link.Clock = [] { return quint32(0); };
    link.ProbePort = 9;
    TMivoUDPController controller(link, 0);
    auto* normal = new TMivoBaseUDPTask(controller, kGuid);
    qsizetype delivered = 0;
    normal->OnReceived = [&](TMivoBaseUDPTask*, const QByteArray& m) { delivered += m.size(); };
    auto* media = new TMivoBaseUDPTask(controller, QUuid::fromString(QStringLiteral("{10112233-4455-6677-8899-AABBCCDDEEFF}")));
    media->SetMediaMode(true);
    const uint8_t mode = data[0];
    if (mode & 1)
        controller.GetHostList(nullptr);
    const QHostAddress sender(mode & 2 ? QStringLiteral("127.0.0.1") : QStringLiteral("10.1.2.3"));
    // The input may hold several datagrams, split at every 0xFF 0xFE pair.
    QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    while (!rest.isEmpty()) {
        qsizetype cut = rest.indexOf("\xff\xfe");
        const QByteArray datagram = cut < 0 ? rest : rest.left(cut);
        rest = cut < 0 ? QByteArray() : rest.mid(cut + 2);
        controller.UDPRead(datagram, sender, quint16(4000 + (mode >> 4)));
    }
    if (controller.ExternalKnown() && !(mode & 2))
        __builtin_trap();
    if (delivered > qsizetype(size))
        __builtin_trap();
    return 0;
}
