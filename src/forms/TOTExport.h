#pragma once

#include <QString>
#include <cstdint>

// One value of an imported filing XML file, or one entry of a mapping file.
class TOTExport {
public:
    QString ID;
    QString ObjName;     // element path, "\" before every element name
    QString ObjPath;     // 0-based positions of the element and its ancestors, joined by "."
    QString DRAreaName;  // empty outside dynamic regions
    std::int32_t SheetIndex = 0;
    QString CellText;    // a cell name, or column letters inside a region
    QString Value;

    TOTExport Clone() const { return *this; }
    QString Describe() const;
};
