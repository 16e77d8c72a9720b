#include "XMLChildSpans.h"

#include "XMLFragment.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <expat.h>

namespace {

struct Scan
{
    XML_Parser parser = nullptr;
    QByteArrayView childName;
    std::vector<QByteArrayView> attributes;
    int maxDepth = 0;
    // Added to expat's byte index to give an offset into the caller's text.
    qsizetype shift = 0;
    // Elements open, the fragment wrapper included: the first top-level
    // element is at 2, its children at 3.
    int depth = 0;
    bool inFirst = false;
    bool firstClosed = false;
    bool tooDeep = false;
    std::vector<TXMLChildSpan> spans;
    // Neighbouring children mostly repeat a value (a log's dates): they
    // share one string, per attribute.
    std::vector<QByteArray> lastValues;
    std::vector<QString> lastTexts;

    qsizetype Offset() const { return qsizetype(XML_GetCurrentByteIndex(parser)) + shift; }
    const QString& Text(size_t attribute, const char* value);
};

const QString& Scan::Text(size_t attribute, const char* value)
{
    const QByteArrayView bytes(value, qsizetype(std::strlen(value)));
    if (bytes != QByteArrayView(lastValues[attribute])) {
        lastValues[attribute] = bytes.toByteArray();
        lastTexts[attribute] = QString::fromUtf8(bytes);
    }
    return lastTexts[attribute];
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* s = static_cast<Scan*>(data);
    ++s->depth;
    // The tree parser counts the first top-level element as level 1.
    if (s->depth - 1 > s->maxDepth) {
        s->tooDeep = true;
        XML_StopParser(s->parser, XML_FALSE);
        return;
    }
    if (s->firstClosed)
        return;
    if (s->depth == 2) {
        s->inFirst = true;
        return;
    }
    if (s->depth != 3 || QByteArrayView(name, qsizetype(std::strlen(name))) != s->childName)
        return;
    TXMLChildSpan span;
    span.Begin = s->Offset();
    span.Values.resize(s->attributes.size());
    for (const XML_Char** a = attributes; a[0]; a += 2) {
        const QByteArrayView name(a[0], qsizetype(std::strlen(a[0])));
        for (size_t i = 0; i < s->attributes.size(); ++i)
            if (name == s->attributes[i]) {
                span.Values[i] = s->Text(i, a[1]);
                break;
            }
    }
    s->spans.push_back(std::move(span));
}

void XMLCALL OnEnd(void* data, const XML_Char* name)
{
    auto* s = static_cast<Scan*>(data);
    if (!s->firstClosed) {
        if (s->depth == 3 && QByteArrayView(name, qsizetype(std::strlen(name))) == s->childName)
            s->spans.back().End = s->Offset() + XML_GetCurrentByteCount(s->parser);
        else if (s->depth == 2 && s->inFirst)
            s->firstClosed = true;
    }
    --s->depth;
}

} // namespace

std::optional<std::vector<TXMLChildSpan>> ScanChildSpans(QByteArrayView utf8, QByteArrayView childName,
                                                         const std::vector<QByteArrayView>& attributes, int maxDepth)
{
    const qsizetype start = XMLFragment::SkipXmlDeclaration(utf8);
    if (start < 0)
        return std::nullopt;
    Scan s;
    s.parser = XML_ParserCreate("UTF-8");
    s.childName = childName;
    s.attributes = attributes;
    s.lastValues.resize(attributes.size());
    s.lastTexts.resize(attributes.size());
    s.maxDepth = maxDepth;
    s.shift = start - XMLFragment::OpenSize;
    XML_SetUserData(s.parser, &s);
    XML_SetElementHandler(s.parser, OnStart, OnEnd);
    // As the tree parser: every complete token at once, and the text never
    // declared final (a cut-off tail after the first element is no error).
    XML_SetReparseDeferralEnabled(s.parser, XML_FALSE);
    bool ok = XML_Parse(s.parser, XMLFragment::Open, int(XMLFragment::OpenSize), XML_FALSE) == XML_STATUS_OK;
    // expat takes int lengths; very large texts go in slices.
    constexpr qsizetype kSlice = 1 << 30;
    for (qsizetype done = start; ok && done < utf8.size();) {
        const int len = int(std::min(kSlice, utf8.size() - done));
        ok = XML_Parse(s.parser, utf8.data() + done, len, XML_FALSE) == XML_STATUS_OK;
        done += len;
    }
    XML_ParserFree(s.parser);
    if (!ok || s.tooDeep || !s.firstClosed)
        return std::nullopt;
    return std::move(s.spans);
}
