#pragma once

// Clocks and links for transport tests: a hand-driven clock whose tickers
// keep their intervals, and links that need no messaging session.
#include "TMediaLink.h"
#include "TTicker.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QTimer>
#include <QUdpSocket>
#include <functional>
#include <memory>
#include <set>

// Time moves only when the test advances it; tickers fire when their
// interval has passed. A ticker may outlive its clock (a request the
// session frees after the test): it then never fires again.
class StepClock
{
    struct State;

public:
    class Ticker : public TTicker
    {
    public:
        explicit Ticker(std::shared_ptr<State> state) : m_state(std::move(state)) { m_state->live.insert(this); }
        ~Ticker() override { m_state->live.erase(this); }
        void Start(int intervalMs, std::function<void()> tick) override
        {
            m_interval = quint32(intervalMs);
            m_due = m_state->now + m_interval;
            m_tick = std::move(tick);
        }
        void Stop() override { m_tick = nullptr; }
        bool Running() const { return bool(m_tick); }

    private:
        friend class StepClock;
        std::shared_ptr<State> m_state;
        quint32 m_interval = 0;
        quint32 m_due = 0;
        std::function<void()> m_tick;
    };

    TTickerFactory Factory()
    {
        return [state = m_state] { return std::make_unique<Ticker>(state); };
    }
    std::function<quint32()> Now()
    {
        return [state = m_state] { return state->now; };
    }
    // Moves time on in 100 ms steps, firing what is due.
    void Advance(quint32 ms)
    {
        for (quint32 done = 0; done < ms; done += 100) {
            m_state->now += 100;
            const std::set<Ticker*> snapshot = m_state->live;
            for (Ticker* ticker : snapshot) {
                if (!m_state->live.count(ticker) || !ticker->Running() || qint32(m_state->now - ticker->m_due) < 0)
                    continue;
                ticker->m_due = m_state->now + ticker->m_interval;
                const auto tick = ticker->m_tick;
                tick();
            }
        }
    }
    quint32 Millis() const { return m_state->now; }

private:
    struct State
    {
        quint32 now = 1000;
        std::set<Ticker*> live;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// How much faster than real time the transport may run on a road that must
// succeed. A loaded machine holds a process (this one, the relay, the
// server) off the processor for half a second at worst (two cores beside
// four busy loops, at nice 15); four times fast, a candidate is tried for
// 1.25 s, a datagram resent after 1.25 s, and a sender or receiver gives up
// only after 3.75 s without an answer. Roads meant to fail may run faster.
inline constexpr int LoadSafeClockFactor = 4;

// Real timers running `factor` times faster than the transport thinks.
class FastClock
{
public:
    explicit FastClock(int factor) : m_factor(factor) { m_started.start(); }
    TTickerFactory Factory()
    {
        const int factor = m_factor;
        return [factor] { return std::unique_ptr<TTicker>(new Scaled(factor)); };
    }
    std::function<quint32()> Now()
    {
        return [this] { return quint32(m_started.elapsed() * m_factor); };
    }

private:
    class Scaled : public TTicker
    {
    public:
        explicit Scaled(int factor) : m_factor(factor) {}
        void Start(int intervalMs, std::function<void()> tick) override
        {
            m_timer.disconnect();
            QObject::connect(&m_timer, &QTimer::timeout, std::move(tick));
            m_timer.start(std::max(1, intervalMs / m_factor));
        }
        void Stop() override { m_timer.stop(); }

    private:
        int m_factor;
        QTimer m_timer;
    };
    int m_factor;
    QElapsedTimer m_started;
};

// A client on 127.0.0.1 whose "messaging session" is always connected.
inline TMediaLink LoopbackLink(TTickerFactory tickers, std::function<quint32()> clock, quint16 probePort = 9)
{
    TMediaLink link;
    link.Connected = [] { return true; };
    link.LocalIP = [] { return QStringLiteral("127.0.0.1"); };
    link.Server = [] { return QStringLiteral("127.0.0.1"); };
    link.Tickers = std::move(tickers);
    link.Clock = std::move(clock);
    link.ProbePort = probePort;
    return link;
}

// Runs the event loop until the condition holds, at most `ms`: a limit for
// a starved machine, not a time the event must keep to.
inline bool Await(const std::function<bool()>& condition, int ms = 60000)
{
    QTimer tick;
    tick.start(10);
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return condition();
}

// Holds UDP port 65535, the last there is, so a controller told to start
// there finds no socket and its users go in band. The cases that do so take
// the resource lock udp_port_65535 in their CMakeLists, so ctest runs them
// one at a time; the wait covers a run by hand beside another.
inline bool HoldLastUdpPort(QUdpSocket& socket, int ms = 240000)
{
    return Await([&] { return socket.state() == QAbstractSocket::BoundState || socket.bind(QHostAddress::AnyIPv4, 65535); }, ms);
}

// The SHA-256 of a file as hex, empty when it cannot be read: what arrived
// is compared with what was sent.
inline QByteArray Sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// A file of `size` bytes, half repeated text and half random bytes, so a
// road that compresses meets both kinds; made once per path.
inline bool WriteHalfTextHalfRandom(const QString& path, qint64 size)
{
    if (QFile::exists(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    static const char text[] = "Zarn files the statutory returns of a company; 纳税申报表 and the working papers. ";
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 i = 0; i < chunk.size(); ++i)
        chunk[i] = text[i % (sizeof text - 1)];
    qint64 done = 0;
    for (; done < size / 2; done += chunk.size())
        file.write(chunk.constData(), std::min<qint64>(chunk.size(), size / 2 - done));
    done = size / 2;
    QRandomGenerator random(42);
    while (done < size) {
        random.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        const qint64 n = std::min<qint64>(chunk.size(), size - done);
        file.write(chunk.constData(), n);
        done += n;
    }
    return file.error() == QFileDevice::NoError;
}
