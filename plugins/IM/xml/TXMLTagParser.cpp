#include "TXMLTagParser.h"

#include "XMLFragment.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <string>
#include <expat.h>
#include <vector>

namespace {

bool IsBlankUtf8(const std::string& bytes)
{
    // Bytes of multi-byte UTF-8 sequences are all above 0x7F.
    for (char c : bytes)
        if (quint8(c) > 0x20)
            return false;
    return true;
}

} // namespace

struct TXMLTagParser::Builder
{
    Builder(TXMLTagParser& owner, const Limits& limits) : queue(owner.m_queue), limits(limits)
    {
        parser = XML_ParserCreate("UTF-8");
    }
    ~Builder() { XML_ParserFree(parser); }

    void Begin(bool stream, const QString& root);
    void Feed(const char* data, qsizetype size);
    void Fail(const QString& errorCondition, const QString& text);
    void BeginSkip();
    void EndSkip();
    void FlushText();
    void CloseCurrent();
    bool CheckStanzaSize();
    XML_Index EventEnd() const { return XML_GetCurrentByteIndex(parser) + XML_GetCurrentByteCount(parser); }

    static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL OnEnd(void* data, const XML_Char* name);
    static void XMLCALL OnText(void* data, const XML_Char* text, int length);
    static void XMLCALL OnBoundary(void* data);
    static void XMLCALL OnComment(void* data, const XML_Char* text);
    static void XMLCALL OnInstruction(void* data, const XML_Char* target, const XML_Char* text);
    static void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int);

    std::deque<std::unique_ptr<TXMLTag>>& queue;
    Limits limits;
    XML_Parser parser = nullptr;
    QByteArray rootName;
    bool stream = false;
    // One flag per element open in expat: true for elements the tree does not
    // follow (the fragment wrapper, elements named like the root).
    std::vector<bool> untracked;
    std::unique_ptr<TXMLTag> openRoot;
    TXMLTag* current = nullptr;
    // Character data of the current run; std::string grows geometrically,
    // which keeps a megabyte of text arriving in 8 KB pieces linear.
    std::string text;
    qint64 fed = 0;
    // Stream offset after the last byte that belonged to no open stanza.
    qint64 mark = 0;
    qint64 stanzaTextBytes = 0;
    // Stream offset after the last token expat handed over.
    qint64 lastToken = 0;
    // A stanza over the size limit is read to its end and dropped: its
    // start tag, kept without children, is queued inside an OversizedName
    // element instead, so the reader learns what was refused and the stream
    // goes on.
    bool skipping = false;
    std::unique_ptr<TXMLTag> skippedHead;
    bool failed = false;
    bool closed = false;
    QString condition;
    QString errorText;
    // Element and attribute names seen so far: a log or a stream repeats a
    // few dozen names, which then share one string each instead of being
    // decoded and allocated again for every element. Each attribute name
    // also keeps its last two short values: logs repeat dates, nicks, JIDs
    // and types from message to message (often alternating between two).
    struct NameEntry
    {
        struct Recent
        {
            QByteArray utf8;
            QString text;
        };
        QString name;
        Recent recent[2];
        int next = 0;
        QString Value(const char* utf8);
    };
    QHash<QByteArray, NameEntry> names;
    NameEntry scratchEntry;
    NameEntry& Entry(const char* utf8);
};

QString TXMLTagParser::Builder::NameEntry::Value(const char* utf8)
{
    constexpr qsizetype kMaxRecent = 64;
    const QByteArrayView bytes(utf8, qsizetype(std::strlen(utf8)));
    if (bytes.size() > kMaxRecent)
        return QString::fromUtf8(bytes);
    for (const Recent& r : recent)
        if (r.utf8 == bytes)
            return r.text;
    Recent& slot = recent[next];
    next ^= 1;
    slot.utf8 = bytes.toByteArray();
    slot.text = QString::fromUtf8(bytes);
    return slot.text;
}

TXMLTagParser::Builder::NameEntry& TXMLTagParser::Builder::Entry(const char* utf8)
{
    constexpr qsizetype kMaxNames = 512;
    const qsizetype length = qsizetype(std::strlen(utf8));
    const auto found = names.find(QByteArray::fromRawData(utf8, length));
    if (found != names.end())
        return *found;
    if (names.size() < kMaxNames) {
        NameEntry& entry = names[QByteArray(utf8, length)];
        entry.name = QString::fromUtf8(utf8, length);
        return entry;
    }
    // Past the bound names are decoded each time and no value is kept.
    scratchEntry = NameEntry{QString::fromUtf8(utf8, length), {}, 0};
    return scratchEntry;
}
void TXMLTagParser::Builder::Begin(bool asStream, const QString& root)
{
    XML_ParserReset(parser, "UTF-8");
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    XML_SetCdataSectionHandler(parser, OnBoundary, OnBoundary);
    XML_SetCommentHandler(parser, OnComment);
    XML_SetProcessingInstructionHandler(parser, OnInstruction);
    if (asStream)
        XML_SetStartDoctypeDeclHandler(parser, OnDoctype);
    // Current expat holds back a token that arrives in small pieces until
    // enough bytes have piled up; a stream fed a stanza at a time would see
    // nothing. Parse every complete token at once.
    XML_SetReparseDeferralEnabled(parser, XML_FALSE);
    stream = asStream;
    rootName = root.toUtf8();
    untracked.clear();
    openRoot.reset();
    current = nullptr;
    text.clear();
    fed = 0;
    mark = 0;
    stanzaTextBytes = 0;
    lastToken = 0;
    skipping = false;
    skippedHead.reset();
    failed = false;
    closed = false;
    condition.clear();
    errorText.clear();
}

void TXMLTagParser::Builder::Fail(const QString& errorCondition, const QString& description)
{
    if (failed)
        return;
    failed = true;
    condition = errorCondition;
    errorText = description;
    openRoot.reset();
    current = nullptr;
    text.clear();
    XML_StopParser(parser, XML_FALSE);
}

void TXMLTagParser::Builder::Feed(const char* data, qsizetype size)
{
    if (failed)
        return;
    // expat takes int lengths; very large buffers go in slices.
    constexpr qsizetype kSlice = 1 << 30;
    qsizetype done = 0;
    do {
        const int len = int(std::min(kSlice, size - done));
        if (XML_Parse(parser, data + done, len, XML_FALSE) == XML_STATUS_ERROR && !failed) {
            const XML_Error code = XML_GetErrorCode(parser);
            Fail(XMLConst::NotWellFormed, QStringLiteral("%1 at line %2, column %3")
                                              .arg(QString::fromUtf8(XML_ErrorString(code)))
                                              .arg(XML_GetCurrentLineNumber(parser))
                                              .arg(XML_GetCurrentColumnNumber(parser)));
        }
        fed += len;
        done += len;
    } while (!failed && done < size);
}

void TXMLTagParser::Builder::FlushText()
{
    if (text.empty())
        return;
    if (current && !IsBlankUtf8(text))
        current->AddCData(QString::fromUtf8(text.data(), qsizetype(text.size())));
    text.clear();
}

void TXMLTagParser::Builder::CloseCurrent()
{
    if (TXMLTag* parent = current->Parent()) {
        current = parent;
        return;
    }
    queue.push_back(std::move(openRoot));
    current = nullptr;
    if (stream)
        mark = EventEnd();
}

bool TXMLTagParser::Builder::CheckStanzaSize()
{
    if (skipping)
        return false;
    if (!stream || (XML_GetCurrentByteIndex(parser) - mark <= limits.MaxStanzaBytes &&
                    stanzaTextBytes <= limits.MaxStanzaBytes))
        return true;
    BeginSkip();
    return false;
}

void TXMLTagParser::Builder::BeginSkip()
{
    // Only the stanza's own start tag is kept: who sent it, its kind and id.
    skippedHead = std::make_unique<TXMLTag>(openRoot ? openRoot->GetName() : QString());
    if (openRoot)
        for (const auto& [name, value] : openRoot->Attributes())
            skippedHead->SetAttribute(name, value);
    skipping = true;
    openRoot.reset();
    current = nullptr;
    text.clear();
    stanzaTextBytes = 0;
}

void TXMLTagParser::Builder::EndSkip()
{
    auto marker = std::make_unique<TXMLTag>(XMLConst::OversizedName);
    marker->SetAttribute(QStringLiteral("bytes"), QString::number(EventEnd() - mark));
    marker->AppendTag(std::move(skippedHead));
    queue.push_back(std::move(marker));
    skipping = false;
    mark = EventEnd();
}

void XMLCALL TXMLTagParser::Builder::OnStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* b = static_cast<Builder*>(data);
    if (b->failed)
        return;
    if (!b->stream && b->untracked.empty()) {
        b->untracked.push_back(true);  // the fragment wrapper
        return;
    }
    b->lastToken = b->EventEnd();
    b->FlushText();
    const int depth = int(b->untracked.size()) + (b->stream ? 1 : 0);
    if (depth > b->limits.MaxDepth) {
        b->Fail(XMLConst::PolicyViolation, QStringLiteral("elements nested deeper than %1 levels").arg(b->limits.MaxDepth));
        return;
    }
    // A start tag is one token: expat holds it whole until its ">", so one
    // above the limit cannot be skipped and ends the stream, in whatever
    // pieces it came.
    if (b->stream && XML_GetCurrentByteCount(b->parser) > b->limits.MaxStanzaBytes) {
        b->Fail(XMLConst::PolicyViolation, QStringLiteral("stanza larger than %1 bytes").arg(b->limits.MaxStanzaBytes));
        return;
    }
    if (!b->CheckStanzaSize()) {
        // Inside a stanza being skipped: only its nesting is followed.
        b->untracked.push_back(false);
        return;
    }
    const QString tagName = b->Entry(name).name;
    TXMLTag* tag;
    if (b->current) {
        tag = b->current->AddTag(tagName);
    } else {
        b->openRoot = std::make_unique<TXMLTag>(tagName);
        b->stanzaTextBytes = 0;
        tag = b->openRoot.get();
    }
    for (const XML_Char** a = attributes; a[0]; a += 2) {
        NameEntry& entry = b->Entry(a[0]);
        tag->SetAttribute(entry.name, entry.Value(a[1]));
    }
    b->current = tag;
    const bool isRoot = !b->rootName.isEmpty() && std::strcmp(name, b->rootName.constData()) == 0;
    b->untracked.push_back(isRoot);
    // The stream header is delivered by itself; what follows it is stanzas.
    if (isRoot)
        b->CloseCurrent();
}

void XMLCALL TXMLTagParser::Builder::OnEnd(void* data, const XML_Char*)
{
    auto* b = static_cast<Builder*>(data);
    if (b->failed || b->untracked.empty())
        return;
    b->lastToken = b->EventEnd();
    if (b->skipping) {
        b->untracked.pop_back();
        if (b->untracked.size() == 1)
            b->EndSkip();
        return;
    }
    b->FlushText();
    const bool skip = b->untracked.back();
    b->untracked.pop_back();
    if (skip && b->stream && b->untracked.empty())
        b->closed = true;
    if (skip || !b->current)
        return;
    if (!b->CheckStanzaSize()) {
        // The stanza grew past the limit with its own end tag.
        if (b->untracked.size() == 1)
            b->EndSkip();
        return;
    }
    b->CloseCurrent();
}

void XMLCALL TXMLTagParser::Builder::OnText(void* data, const XML_Char* chars, int length)
{
    auto* b = static_cast<Builder*>(data);
    if (b->failed)
        return;
    b->lastToken = b->EventEnd();
    if (b->skipping)
        return;
    if (!b->current) {
        // White space between stanzas (keep-alives) is no part of any stanza;
        // other text there has no place in an XMPP stream.
        if (b->stream) {
            for (int i = 0; i < length; ++i)
                if (quint8(chars[i]) > 0x20) {
                    b->Fail(XMLConst::BadFormat, QStringLiteral("text between stanzas"));
                    return;
                }
            b->mark = b->EventEnd();
        }
        return;
    }
    b->text.append(chars, size_t(length));
    b->stanzaTextBytes += length;
    b->CheckStanzaSize();
}

void XMLCALL TXMLTagParser::Builder::OnBoundary(void* data)
{
    auto* b = static_cast<Builder*>(data);
    if (!b->failed)
        b->FlushText();
}

void XMLCALL TXMLTagParser::Builder::OnComment(void* data, const XML_Char*)
{
    auto* b = static_cast<Builder*>(data);
    if (b->failed)
        return;
    b->lastToken = b->EventEnd();
    if (b->skipping)
        return;
    b->FlushText();
    if (!b->current && b->stream)
        b->mark = b->EventEnd();
}

void XMLCALL TXMLTagParser::Builder::OnInstruction(void* data, const XML_Char*, const XML_Char*)
{
    OnComment(data, nullptr);
}

void XMLCALL TXMLTagParser::Builder::OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    // RFC 6120 section 11.1: a stream must not carry a DTD; its entities
    // could also multiply a small stanza into a huge tree.
    static_cast<Builder*>(data)->Fail(XMLConst::RestrictedXml, QStringLiteral("document type declaration in the stream"));
}

TXMLTagParser::TXMLTagParser() : TXMLTagParser(Limits{}) {}

TXMLTagParser::TXMLTagParser(const Limits& limits) : m_builder(std::make_unique<Builder>(*this, limits)) {}

TXMLTagParser::~TXMLTagParser() = default;

void TXMLTagParser::ParseString(const QString& text, const QString& rootName)
{
    ParseUtf8(text.toUtf8(), rootName);
}

void TXMLTagParser::ParseUtf8(QByteArrayView utf8, const QString& rootName)
{
    Builder& b = *m_builder;
    b.Begin(false, rootName);
    const qsizetype start = XMLFragment::SkipXmlDeclaration(utf8);
    if (start >= 0) {
        b.Feed(XMLFragment::Open, XMLFragment::OpenSize);
        b.Feed(utf8.constData() + start, utf8.size() - start);
    }
    // An element the text leaves open is dropped.
    b.openRoot.reset();
    b.current = nullptr;
}

void TXMLTagParser::ParseFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    ParseString(QString::fromUtf8(file.readAll()), QString());
}

void TXMLTagParser::StartStream(const QString& rootName)
{
    m_builder->Begin(true, rootName);
}

bool TXMLTagParser::PushStream(QByteArrayView bytes)
{
    Builder& b = *m_builder;
    if (!b.stream)
        return false;
    b.Feed(bytes.data(), bytes.size());
    // One token that expat holds back unfinished (a start tag, say) cannot
    // be skipped: it is kept whole until it ends. Past the limit the stream
    // fails. A stanza merely grown past the limit is skipped.
    if (!b.failed && b.fed - b.lastToken > b.limits.MaxStanzaBytes)
        b.Fail(XMLConst::PolicyViolation, QStringLiteral("stanza larger than %1 bytes").arg(b.limits.MaxStanzaBytes));
    else if (!b.failed && b.openRoot && b.fed - b.mark > b.limits.MaxStanzaBytes)
        b.BeginSkip();
    return !b.failed;
}

bool TXMLTagParser::StreamFailed() const
{
    return m_builder->failed;
}

bool TXMLTagParser::StreamClosed() const
{
    return m_builder->closed;
}

const QString& TXMLTagParser::ErrorCondition() const
{
    return m_builder->condition;
}

const QString& TXMLTagParser::ErrorText() const
{
    return m_builder->errorText;
}

std::unique_ptr<TXMLTag> TXMLTagParser::PopTag()
{
    if (m_queue.empty())
        return nullptr;
    std::unique_ptr<TXMLTag> tag = std::move(m_queue.front());
    m_queue.pop_front();
    return tag;
}
