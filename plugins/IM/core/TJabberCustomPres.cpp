/*
 * Carries a saved presence between its fields and its XML tag; both directions use the same
 * attribute and child names, so Parse finds what FillTag wrote.
 */
#include "TJabberCustomPres.h"

#include "JabberUtils.h"
#include "TXMLTag.h"

void TJabberCustomPres::Parse(const TXMLTag& tag)
{
    Title = tag.GetAttribute(QStringLiteral("name"));
    Show = tag.GetBasicText(QStringLiteral("show"));
    Status = tag.GetBasicText(QStringLiteral("status"));
    Priority = SafeInt(tag.GetBasicText(QStringLiteral("priority")));
    Hotkey = tag.GetBasicText(QStringLiteral("hotkey"));
}

void TJabberCustomPres::FillTag(TXMLTag& tag) const
{
    // Without this, filling the same tag again would leave the old children beside the new.
    tag.ClearTags();
    tag.SetAttribute(QStringLiteral("name"), Title);
    tag.AddBasicTag(QStringLiteral("show"), Show);
    tag.AddBasicTag(QStringLiteral("status"), Status);
    tag.AddBasicTag(QStringLiteral("priority"), QString::number(Priority));
    tag.AddBasicTag(QStringLiteral("hotkey"), Hotkey);
}
