#pragma once

#include <QString>

// The definition of one account property: how the property grid shows and
// edits it. DefaultValue holds the account's own value instead when the
// definition was read together with a value that is not blank.
class TZarnAccoutPropDef {
public:
    QString Category;
    QString SubCategory;
    QString Name;
    QString Label;
    QString DefaultValue;
    QString Description;
    bool Editable = false;
    bool Visible = false;
    QString CodeTable;
    bool FormEditable = false;
    qint16 EditType = 0;
    bool Required = false;
    qint16 DataType = 0;
    QString DataFormat;

    // Category, sub-category and name joined without separator.
    QString Key() const { return Category + SubCategory + Name; }
};
