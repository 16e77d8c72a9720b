#pragma once

#include "TXMLTag.h"
#include "XMLConstants.h"

#include <QByteArrayView>
#include <QString>
#include <deque>
#include <memory>

// Builds TXMLTag trees from XML text and queues every finished top-level
// element until the caller pops it.
//
// ParseString and ParseFile read a complete text: any number of top-level
// elements, each call a fresh start, an element the text leaves open dropped.
// A start tag named like the root name (the stream's "stream:stream") is
// closed at once, so a stream header comes out as an element of its own.
//
// StartStream and PushStream read a stream that arrives in pieces of any
// size: stanzas are queued as soon as their end tag arrives. A stanza larger
// than the limit is read to its end without being kept, and an element named
// XMLConst::OversizedName stands in the queue in its place. A stream that is
// not well-formed, sends a DTD, nests too deep or sends a single start tag
// larger than the limit fails for good with an RFC 6120 stream error
// condition, as does text other than white space between stanzas.
class TXMLTagParser
{
public:
    struct Limits
    {
        qsizetype MaxStanzaBytes = XMLConst::DefaultMaxStanzaBytes;
        int MaxDepth = XMLConst::DefaultMaxDepth;
    };

    TXMLTagParser();
    explicit TXMLTagParser(const Limits& limits);
    ~TXMLTagParser();
    TXMLTagParser(const TXMLTagParser&) = delete;
    TXMLTagParser& operator=(const TXMLTagParser&) = delete;

    // Ends any stream in progress: one parser reads either texts or a stream.
    void ParseString(const QString& text, const QString& rootName);
    // The same for text that is already UTF-8 (it is not checked here: bytes
    // that are not UTF-8 fail as not well-formed).
    void ParseUtf8(QByteArrayView text, const QString& rootName);
    // Nothing when the file does not exist; otherwise its UTF-8 text.
    void ParseFile(const QString& fileName);

    void StartStream(const QString& rootName = XMLConst::StreamRootName);
    // Parses the next bytes of the stream (UTF-8); false once the stream has failed.
    bool PushStream(QByteArrayView bytes);
    bool StreamFailed() const;
    // True once the end tag of the stream's root has been read: the peer has
    // closed its stream (RFC 6120 section 4.4).
    bool StreamClosed() const;
    // The stream error condition ("not-well-formed", "policy-violation",
    // "restricted-xml") and a description; empty while the stream is sound.
    // After ParseString they describe where a malformed text stopped.
    const QString& ErrorCondition() const;
    const QString& ErrorText() const;

    int Count() const { return int(m_queue.size()); }
    // The oldest finished element, or nullptr; it belongs to the caller.
    std::unique_ptr<TXMLTag> PopTag();
    // Frees every queued element.
    void Clear() { m_queue.clear(); }

private:
    friend struct TXMLTagParserHandlers;
    struct Builder;

    std::unique_ptr<Builder> m_builder;
    std::deque<std::unique_ptr<TXMLTag>> m_queue;
};
