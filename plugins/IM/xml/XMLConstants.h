#pragma once

// Wire strings, node names and limits of the messaging XML library.

#include <QString>

namespace XMLConst {

// The name of text nodes; element nodes carry their tag name.
inline const QString TextNodeName = QStringLiteral("#TEXT");
// The element a stream parser queues for a stanza it skipped for its size:
// attribute "bytes", and the stanza's start tag as its one child. No
// element read from a stream can have this name ("#" begins no XML name).
inline const QString OversizedName = QStringLiteral("#oversized");

// Node types, as in the DOM: element and text.
inline constexpr quint8 ElementNode = 1;
inline constexpr quint8 TextNode = 3;

inline const QString XmlnsAttribute = QStringLiteral("xmlns");

// The root element of an XMPP client stream (RFC 6120 section 4.2).
inline const QString StreamRootName = QStringLiteral("stream:stream");

// Stream error conditions (RFC 6120 section 4.9.3) that the stream parser raises.
inline const QString NotWellFormed = QStringLiteral("not-well-formed");
inline const QString PolicyViolation = QStringLiteral("policy-violation");
inline const QString RestrictedXml = QStringLiteral("restricted-xml");
inline const QString BadFormat = QStringLiteral("bad-format");

// A received stanza larger than this ends the stream; XMPP servers cap
// stanzas well below it, so only a broken or hostile peer reaches it.
inline constexpr qsizetype DefaultMaxStanzaBytes = 1024 * 1024;
// Stanzas and the client's own files nest a handful of levels; the tree code
// recurses per level, so nesting is capped well before the stack could be.
inline constexpr int DefaultMaxDepth = 256;

} // namespace XMLConst
