#pragma once

#include "TRefObject.h"
#include "TRefObjectList.h"

#include <QString>

class TXmlDNode;

// The nodes of a list, each held by a reference. A linked list (every child
// list and attribute map) makes its owner the parent of each member and keeps
// their sibling links; a node is in at most one linked list.
class TXmlDNodeList : public TRefObject {
public:
    TXmlDNodeList(TXmlDNode* owner, bool linked) : owner_(owner), linked_(linked) {}
    ~TXmlDNodeList() override;

    TXmlDNode* Owner() const { return owner_; }
    bool Linked() const { return linked_; }

    TXmlDNode* GetItem(qsizetype index) const;
    qsizetype GetLength() const { return items_.Count(); }
    // Inserts at `index` (-1 = the end); returns the index used.
    qsizetype Insert(TXmlDNode* node, qsizetype index);
    void Delete(qsizetype index);
    // Removes every node, the last first.
    void Clear();
    qsizetype IndexOf(const TXmlDNode* node) const;
    // The first node of that name (insertion order) and its index, -1 when absent.
    TXmlDNode* FindByName(const QString& name, qsizetype* index = nullptr) const;
    TXmlDNode* GetNamedItem(const QString& name) const { return FindByName(name); }

    // The owner is going away: its members lose their links, and the list its owner.
    void DetachAll();

private:
    void CheckIndex(qsizetype index, qsizetype limit) const;

    TXmlDNode* owner_;
    bool linked_;
    TRefObjectList items_;
};
