#pragma once

#include <QStringList>

class QMimeData;

// Contacts dragged from the contact list: its drags carry the list's token;
// what they stand for is the list's selection, groups expanded.
bool IsContactListDrag(const QMimeData* data);
// The bare JIDs of the dragged contacts, each once.
QStringList DraggedContactJids();
