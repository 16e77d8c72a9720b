#pragma once

// Two ends of the multi-file engine wired to each other inside the test:
// what one side sends reaches the other on the GUI thread, through the
// routing's CRC check, unless a filter of the test drops it.
#include "FileEnginePackets.h"
#include "MediaTestSupport.h"
#include "TEngineLink.h"
#include "TFileSendThread.h"
#include "TWriteFileThread.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Repeats and repairs come quickly; giving a file up takes 20 s of silence
// (and FSName 40 times unanswered), far beyond the half second a loaded
// machine holds a thread off the processor. Cases that test the giving up
// shorten these.
inline TEngineTiming FastTiming()
{
    TEngineTiming timing;
    timing.PacketPauseMs = 0;
    timing.NameResendMs = 500;
    timing.NameResends = 40;
    timing.NamePauseMs = 20;
    timing.RepairAfterMs = 100;
    timing.RepairMaxIntervalMs = 400;
    timing.SenderRetryMs = 300;
    timing.SilenceFailMs = 20000;
    timing.PollPerFileMs = 2;
    return timing;
}

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

inline QByteArray Pseudo(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        data[i] = char(seed >> 16);
    }
    return data;
}

inline bool AwaitTrue(const std::function<bool()>& condition, int ms = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return condition();
}

class EnginePair
{
public:
    // Returns false to drop a packet; sees every packet either way.
    using Filter = std::function<bool(const QByteArray& packet, bool toReceiver)>;

    EnginePair(const QString& source, const QString& target, const QString& peer = QStringLiteral("alice@localhost"),
               TEngineTiming timing = FastTiming())
    {
        const QUuid guid = QUuid::createUuid();
        toReceiver->SetSink([this](const QByteArray& packet) { Deliver(packet, true); });
        toSender->SetSink([this](const QByteArray& packet) { Deliver(packet, false); });
        toReceiver->SetWindow(&context, [this](quint16, int percent) { senderPercents << percent; }, nullptr);
        toSender->SetWindow(&context, [this](quint16, int percent) { writerPercents << percent; }, nullptr);
        sender = std::make_unique<TFileSendThread>(toReceiver, 0, guid, source, timing);
        writer = std::make_unique<TWriteFileThread>(toSender, 0, guid, target, peer, timing);
        writer->SetPollInterval(1);
    }
    ~EnginePair()
    {
        toReceiver->Detach();
        toSender->Detach();
        sender.reset();
        writer.reset();
    }
    void Start()
    {
        writer->Start();
        sender->Start();
    }
    bool Done(int ms = 300000)
    {
        return AwaitTrue([&] { return sender->Ended() && writer->Ended(); }, ms);
    }

    Filter filter;
    QObject context;
    std::shared_ptr<TEngineLink> toReceiver = std::make_shared<TEngineLink>();
    std::shared_ptr<TEngineLink> toSender = std::make_shared<TEngineLink>();
    std::unique_ptr<TFileSendThread> sender;
    std::unique_ptr<TWriteFileThread> writer;
    QList<int> senderPercents;
    QList<int> writerPercents;

private:
    void Deliver(const QByteArray& packet, bool receiverBound)
    {
        QPointer<QObject> alive(&context);
        QMetaObject::invokeMethod(
            &context,
            [this, packet, receiverBound] {
                if (filter && !filter(packet, receiverBound))
                    return;
                QByteArray routed = packet;
                FileEngine::MarkDamaged(routed);
                // As the window does: a file already complete answers with
                // its last acknowledgement again.
                if (receiverBound && writer && writer->Succeeded())
                    toSender->Send(writer->FinalReply(), FileEngine::FRSize);
                else if (receiverBound && writer)
                    writer->PacketArrived(routed);
                else if (!receiverBound && sender)
                    sender->PacketArrived(routed);
            },
            Qt::QueuedConnection);
    }
};
