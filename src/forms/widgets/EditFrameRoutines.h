#pragma once

#include <QString>

class TZarnFormDataSetting;

// Sets the setting bytes from the form property FORM.DATA.SETTING: fields
// separated by "*"; a blank text changes nothing. Bytes of absent fields stay
// as they were, except byte 4, which only a fourth field "1" sets.
void ApplyDataSettingText(TZarnFormDataSetting& setting, const QString& text);

// The numeric difference of a cell edit, new minus old, in the shortest
// decimal form, with "%" when both texts are percentages. Empty when a side
// is no number; `previous` when a side holds no digit at all.
QString CellEditBalance(const QString& oldText, const QString& newText, const QString& previous);
