#pragma once

#include <functional>
#include <memory>

// A repeating timer of the GUI thread. The session hands one to each
// request that waits for a reply; tests install their own and advance time
// by hand instead of sleeping.
class TTicker
{
public:
    virtual ~TTicker() = default;
    // Calls `tick` every `intervalMs` until stopped. The ticker may be freed
    // from inside `tick`.
    virtual void Start(int intervalMs, std::function<void()> tick) = 0;
    virtual void Stop() = 0;

    // The real one, over a QTimer.
    static std::unique_ptr<TTicker> CreateTimer();
};

using TTickerFactory = std::function<std::unique_ptr<TTicker>()>;
