#pragma once

// Where the children of a text's first top-level element lie, found in one
// expat pass that builds no tree: a large file is checked and indexed at the
// cost of reading it, and only the children wanted later are parsed (their
// bytes, given to TXMLTagParser::ParseUtf8, yield the same elements).

#include "XMLConstants.h"

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

struct TXMLChildSpan
{
    qsizetype Begin = 0;  // the "<" of the child's start tag
    qsizetype End = 0;    // just after its end tag (or its empty-element tag)
    // The chosen attributes' values, in the order asked; empty when absent.
    std::vector<QString> Values;
};

// Reads `utf8` under the rules of TXMLTagParser::ParseUtf8 (declaration,
// several top-level elements, XML's own entities, the depth limit) and lists
// the children named `childName` of the first top-level element, in order,
// with the values of `attributes`. Nothing when that parser would give no
// element or report an error: the text is not well-formed, nests deeper
// than `maxDepth`, or leaves its first element open.
std::optional<std::vector<TXMLChildSpan>> ScanChildSpans(QByteArrayView utf8, QByteArrayView childName,
                                                         const std::vector<QByteArrayView>& attributes,
                                                         int maxDepth = XMLConst::DefaultMaxDepth);
