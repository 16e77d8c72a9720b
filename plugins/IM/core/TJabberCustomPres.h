#pragma once

#include <QString>

class TXMLTag;

// One saved ("custom") presence of the preferences: a named show, status
// and priority with a hot key.
class TJabberCustomPres
{
public:
    // Reads a saved presence: "name" attribute, children "show", "status",
    // "priority" (0 when not a number) and "hotkey".
    void Parse(const TXMLTag& tag);
    // Replaces the tag's element children by the saved presence, every
    // child written also when empty.
    void FillTag(TXMLTag& tag) const;

    QString Status;
    QString Show;
    int Priority = 0;
    QString Title;
    QString Hotkey;
};
