#pragma once

#include <QString>
#include <QUuid>
#include <optional>

class TXMLTag;

// A page-sync request ("Mivo:iq:ppt") as it came from a peer.
struct TPresentationRequest
{
    QUuid PptId;
    QString From;
    QString Id;
    bool Close = false;
    bool HasPage = false;
    // 1-based; 0 when the text is no page number at all.
    int Page = 0;
};

// The request of an iq whose query names a presentation by its braced GUID;
// none for anything else. A page that is no decimal number up to
// MaxPresentationPage reads as page 0, which no slide show has.
std::optional<TPresentationRequest> ParsePresentationRequest(const TXMLTag& packet);

inline constexpr int MaxPresentationPage = 100000;
