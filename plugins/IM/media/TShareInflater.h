#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

// One zlib stream (RFC 1950) of a share download, inflated through a
// 4096-byte window as its segments come. It never produces more than its
// limit, so a peer's stream that inflates without end stops there.
class TShareInflater
{
public:
    enum class Result { Ok, Ended, Broken, TooLarge };
    // Takes each filled part of the window; false stops the inflation (Broken).
    using TSink = std::function<bool(const char* data, qsizetype size)>;

    explicit TShareInflater(qint64 limit);
    ~TShareInflater();
    TShareInflater(const TShareInflater&) = delete;
    TShareInflater& operator=(const TShareInflater&) = delete;

    Result Feed(const char* data, qsizetype size, const TSink& sink);
    bool Ended() const { return m_ended; }
    qint64 Produced() const { return m_produced; }
    qint64 Limit() const { return m_limit; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    qint64 m_limit;
    qint64 m_produced = 0;
    bool m_ended = false;
    bool m_broken = false;
};
