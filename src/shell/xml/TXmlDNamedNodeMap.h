#pragma once

#include "TXmlDNodeList.h"

// A node list looked up by name (a linear search in insertion order); the
// attribute map of every node.
class TXmlDNamedNodeMap : public TXmlDNodeList {
public:
    using TXmlDNodeList::TXmlDNodeList;
};
