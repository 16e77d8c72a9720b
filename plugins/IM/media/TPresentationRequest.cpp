/*
 * Reads a peer's page-sync iq into a request, refusing it when the GUID is missing or malformed
 * but keeping it when only the page is unreadable.
 */
#include "TPresentationRequest.h"

#include "TMivoUDPHeader.h"
#include "TXMLTag.h"

namespace {

int PageNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Six characters are enough for the limit of 100000 and keep toInt from overflowing; leading
    // zeros count, so "0000001" is page 0.
    if (trimmed.isEmpty() || trimmed.size() > 6)
        return 0;
    // toInt alone would also accept a sign, such as "+5".
    for (const QChar c : trimmed)
        if (c < u'0' || c > u'9')
            return 0;
    const int page = trimmed.toInt();
    return page >= 1 && page <= MaxPresentationPage ? page : 0;
}

} // namespace

std::optional<TPresentationRequest> ParsePresentationRequest(const TXMLTag& packet)
{
    const TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"));
    if (!query || !query->TagExists(QStringLiteral("pptid")))
        return std::nullopt;
    TPresentationRequest request;
    request.PptId = ParseGuidText(query->GetBasicText(QStringLiteral("pptid")).trimmed());
    if (request.PptId.isNull())
        return std::nullopt;
    request.From = packet.GetAttribute(QStringLiteral("from"));
    request.Id = packet.GetAttribute(QStringLiteral("id"));
    request.Close = query->TagExists(QStringLiteral("close"));
    if (const TXMLTag* page = query->GetFirstTag(QStringLiteral("page"))) {
        // Set even for unreadable text, so a bad page differs from an absent one.
        request.HasPage = true;
        request.Page = PageNumber(page->Data());
    }
    return request;
}
