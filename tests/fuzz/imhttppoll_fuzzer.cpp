// Answers of an HTTP polling server: the input is cut into answers, each a
// status byte, a cookie byte and a body whose length the next byte picks.
// The poller must end with one 8027 at most, report nothing after it, and
// keep its wait between the first wait and the poll interval.
#include "IMConstants.h"
#include "TXMLHttpStream.h"
#include "XMLConstants.h"

#include <QStringList>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    THttpPlan plan;
    plan.PollMs = 1000;
    plan.KeyCount = 3;
    THttpThread poller(XMLConst::StreamRootName, plan);
    bool ended = false;
    QObject::connect(&poller, &THttpThread::StreamCode, [&](int code) {
        if (ended)
            std::abort();  // nothing after the end
        if (code == IMConst::CodeTagReady)
            while (poller.PopTag()) {
            }
        ended = code == IMConst::CodeError;
    });
    const QByteArray cookies[] = {"s1", "s1", "s1", "s2", "", "-3:0"};
    size_t at = 0;
    while (at + 3 <= size && !ended) {
        const int status = data[at] % 8 == 0 ? 500 : 200;
        const QByteArray& cookie = cookies[data[at + 1] % 6];
        const size_t length = std::min<size_t>(data[at + 2], size - at - 3);
        const QByteArray body(reinterpret_cast<const char*>(data) + at + 3, qsizetype(length));
        at += 3 + length;
        const bool going = poller.HandleAnswer(status, cookie, body);
        if (going == ended)
            std::abort();  // the answer and the report disagree
    }
    for (const int wait : poller.Waits())
        if (wait < IMHttp::InitialWaitMs || wait > plan.PollMs)
            std::abort();
    return 0;
}
