#pragma once

#include "CellEditChecks.h"
#include "TOTExport.h"

#include <QByteArray>
#include <QString>
#include <vector>

class TZarnTemplate;
struct TImportProblem;

// Reading a filing XML file into import items: one TOTExport per element
// below the document element, in document order, with its element path
// ("\body\item\amount"), its position path ("0.1.3.0": the document element
// 0, then each element's index among all children of its parent) and the
// text of its first child when that is a text node. The element
// "\sbbGlywwlbgb\body\sbbDwtzqkb" is taken only once: a later one is skipped
// with its children.
//
// The file comes from outside: it is refused as a whole, before anything
// is written, when it is larger than kMaxFilingXmlBytes or not one
// well-formed document. The bytes are read in the encoding the declaration
// names (UTF-8, GBK or GB18030; without one UTF-8 when they read as UTF-8,
// else GBK, as the client writes them); an unknown encoding is refused.
constexpr qsizetype kMaxFilingXmlBytes = qsizetype(16) << 20;
// The refusal of a file without any content.
inline constexpr const char16_t* kEmptyFilingXmlRefusal = u"导入文件没有任何内容，未导入任何数据。";

// Empty when the items were read, otherwise the message for the user
// (and `items` is left empty).
QString ReadFilingXmlItems(const QByteArray& bytes, std::vector<TOTExport>& items);

struct TFilingXmlImportResult {
    QString Refusal;                       // not empty: nothing was imported
    std::vector<TImportProblem> Problems;  // problems and refused values of an import done
};

// Reads the file's items and imports them through the engine's mapping
// (TZarnTemplate::ImportValues).
TFilingXmlImportResult ImportFilingXml(TZarnTemplate& engine, const QByteArray& bytes,
                                       const CellEditChecks::CodeTables& codes = {});
