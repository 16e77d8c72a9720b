#pragma once

#include "TOTExport.h"

#include <QString>
#include <vector>

class TZarnTemplate;

// What importing a filing XML file asks of the template engine once the
// editor has turned the file's elements into import items: the form type's
// mapping file, and writing the mapped values into the workbook.
class TFilingXmlImporter {
public:
    virtual ~TFilingXmlImporter() = default;

    // False when the file does not exist or holds no element; the previous
    // mapping then stays.
    virtual bool LoadMappingFile(TZarnTemplate& engine, const QString& fileName) = 0;
    // The items in document order; elements without a mapping are passed over.
    virtual void ImportValues(TZarnTemplate& engine, std::vector<TOTExport>& items) = 0;
};
