#include "TTicker.h"

#include <QTimer>

namespace {

class TTimerTicker : public TTicker
{
public:
    void Start(int intervalMs, std::function<void()> tick) override
    {
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, std::move(tick));
        m_timer.start(intervalMs);
    }
    void Stop() override { m_timer.stop(); }

private:
    // Qt allows a timer to be freed by the slot its own time-out runs.
    QTimer m_timer;
};

} // namespace

std::unique_ptr<TTicker> TTicker::CreateTimer()
{
    return std::make_unique<TTimerTicker>();
}
