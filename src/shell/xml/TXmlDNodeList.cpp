/*
 * Keeps the ordered members of a node list and, when the list is linked, their parent and sibling
 * pointers. Insert and Delete update both together, so walking next_ gives the same order as the
 * indexes. DetachAll cuts the links when the owner or the list goes away.
 */
#include "TXmlDNodeList.h"

#include "TXmlDNode.h"
#include "TZarnException.h"
#include "XmlMessages.h"

TXmlDNodeList::~TXmlDNodeList()
{
    DetachAll();
}

// The limit is inclusive: reading and deleting pass the count less one, inserting passes the
// count. On an empty list, reading index 0 therefore throws.
void TXmlDNodeList::CheckIndex(qsizetype index, qsizetype limit) const
{
    if (index < 0 || index > limit)
        throw TZarnException(xmlmsg::Text(xmlmsg::kIndexOutOfBounds).arg(index));
}

TXmlDNode* TXmlDNodeList::GetItem(qsizetype index) const
{
    CheckIndex(index, items_.Count() - 1);
    return static_cast<TXmlDNode*>(items_.Item(index));
}

qsizetype TXmlDNodeList::Insert(TXmlDNode* node, qsizetype index)
{
    const TRef<TXmlDNode> hold(node);
    // An unlinked list skips this test and may hold a node that has a parent elsewhere.
    if (linked_ && node->parent_)
        throw TZarnException(xmlmsg::Text(xmlmsg::kInTwoLists));
    if (index == -1)
        index = items_.Count();
    CheckIndex(index, items_.Count());
    items_.Insert(index, node);
    if (linked_) {
        node->parent_ = owner_;
        // The node is already in items_, so its neighbours are at index - 1 and index + 1: B
        // inserted at 1 into A, C gets A and C.
        TXmlDNode* previous = index > 0 ? GetItem(index - 1) : nullptr;
        TXmlDNode* next = index + 1 < items_.Count() ? GetItem(index + 1) : nullptr;
        node->previous_ = previous;
        node->next_ = next;
        if (previous)
            previous->next_ = node;
        if (next)
            next->previous_ = node;
    }
    return index;
}

void TXmlDNodeList::Delete(qsizetype index)
{
    CheckIndex(index, items_.Count() - 1);
    // Keeps the node alive while its links are cleared and it leaves the list.
    const TRef<TXmlDNode> hold(GetItem(index));
    TXmlDNode* node = hold.get();
    if (linked_) {
        if (node->previous_)
            node->previous_->next_ = node->next_;
        if (node->next_)
            node->next_->previous_ = node->previous_;
        // Insert into another linked list is refused until parent_ is null.
        node->parent_ = nullptr;
        node->previous_ = nullptr;
        node->next_ = nullptr;
    }
    items_.Extract(index);
}

void TXmlDNodeList::Clear()
{
    // Going backwards keeps the remaining indexes valid as the list shrinks.
    for (qsizetype i = items_.Count() - 1; i >= 0; --i)
        Delete(i);
}

qsizetype TXmlDNodeList::IndexOf(const TXmlDNode* node) const
{
    return items_.IndexOf(node);
}

TXmlDNode* TXmlDNodeList::FindByName(const QString& name, qsizetype* index) const
{
    for (qsizetype i = 0; i < items_.Count(); ++i) {
        TXmlDNode* node = static_cast<TXmlDNode*>(items_.Item(i));
        if (node->GetNodeName() == name) {
            if (index)
                *index = i;
            return node;
        }
    }
    if (index)
        *index = -1;
    return nullptr;
}

void TXmlDNodeList::DetachAll()
{
    if (linked_) {
        // Links are cleared before items_ is emptied, since dropping the references may free the
        // nodes.
        for (qsizetype i = 0; i < items_.Count(); ++i) {
            TXmlDNode* node = static_cast<TXmlDNode*>(items_.Item(i));
            node->parent_ = nullptr;
            node->previous_ = nullptr;
            node->next_ = nullptr;
        }
    }
    items_.Clear();
    owner_ = nullptr;
    linked_ = false;
}
