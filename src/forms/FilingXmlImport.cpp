/*
 * Turns the bytes of a filing XML file into a flat list of path and value items, decides whether
 * that list belongs to the open form, and passes it to the engine to be written into cells.
 * Reading runs from the size limit through decoding and a strict syntax check to the object model,
 * whose tree is then flattened. Each stage returns a message for the user, and an empty string
 * means go on. The identity check and the list of sheets left out only read the engine's state, so
 * a caller can ask or tell the user about them around the import.
 */
#include "FilingXmlImport.h"

#include "GbkCodec.h"
#include "TXmlDDocument.h"
#include "TXmlDElement.h"
#include "TZarnAccountHelper.h"
#include "TZarnException.h"
#include "TZarnTemplate.h"
#include "Workbook.h"
#include "XmlTextEncoding.h"

#include <QBuffer>
#include <algorithm>
#include <expat.h>
#include <memory>

namespace {

// Item paths begin below the document element, so the first name here is a child of the document
// element, not the document element itself.
const QString kOncePath = QStringLiteral("\\sbbGlywwlbgb\\body\\sbbDwtzqkb");

// What the strict parser found, in the words of the program's boxes.
QString WellFormedReason(XML_Error error)
{
    // Codes for a text that ends inside a token, a character or a CDATA section share one wording.
    // The default keeps expat's number, so a rarer failure can still be looked up.
    switch (error) {
    case XML_ERROR_NO_MEMORY: return QStringLiteral("内存不足");
    case XML_ERROR_NO_ELEMENTS: return QStringLiteral("文件在文档结束之前就已结束（文件不完整，或没有任何元素）");
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_PARTIAL_CHAR:
    case XML_ERROR_UNCLOSED_CDATA_SECTION: return QStringLiteral("文件在一个标记或字符中间结束（文件不完整）");
    case XML_ERROR_TAG_MISMATCH: return QStringLiteral("结束标记与开始标记不匹配");
    case XML_ERROR_DUPLICATE_ATTRIBUTE: return QStringLiteral("同一元素的属性重复");
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT: return QStringLiteral("文档元素结束之后还有其他内容");
    case XML_ERROR_UNDEFINED_ENTITY: return QStringLiteral("引用了未定义的实体");
    case XML_ERROR_BAD_CHAR_REF: return QStringLiteral("字符引用指向无效的字符");
    case XML_ERROR_INVALID_TOKEN: return QStringLiteral("含有XML中不允许的字符或标记");
    case XML_ERROR_MISPLACED_XML_PI: return QStringLiteral("XML声明不在文件开头");
    case XML_ERROR_UNKNOWN_ENCODING:
    case XML_ERROR_INCORRECT_ENCODING: return QStringLiteral("文件的编码无法识别或与声明不符");
    default: return QStringLiteral("不符合XML语法（错误代码%1）").arg(int(error));
    }
}

// The object model keeps what it read of a cut-off document, so the whole
// text is checked by a strict parser first.
QString CheckWellFormed(const QString& text)
{
    // Blank text gets its own refusal before expat sees it. A text with, say, only a comment goes
    // on and ends as XML_ERROR_NO_ELEMENTS.
    if (text.trimmed().isEmpty())
        return QString::fromUtf16(kEmptyFilingXmlRefusal);
    // expat reads no GBK: the text is handed over as UTF-8, which overrides
    // the encoding its declaration names.
    const QByteArray utf8 = text.toUtf8();
    // The parser is freed on every return, yet lives long enough for the error position and code
    // to be read from it below.
    const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"), XML_ParserFree);
    if (!parser)
        return QStringLiteral("导入文件无法检查：内存不足");
    // The whole text goes in as one final buffer, so a document cut off early is an error and not
    // a wait for more. The cast to int relies on the size limit applied before decoding: 16 MiB,
    // even tripled in UTF-8, is far below the range of int.
    if (XML_Parse(parser.get(), utf8.constData(), int(utf8.size()), XML_TRUE) == XML_STATUS_OK)
        return {};
    // expat counts lines from 1 but columns from 0, hence the 1 added to the column only.
    return QStringLiteral("导入文件不是格式正确的 XML（第 %1 行，第 %2 列）：%3，未导入任何数据。")
        .arg(XML_GetCurrentLineNumber(parser.get()))
        .arg(XML_GetCurrentColumnNumber(parser.get()) + 1)
        .arg(WellFormedReason(XML_GetErrorCode(parser.get())));
}

// Depth first in document order. The reader bounds the nesting depth, and
// with it this recursion.
void CollectItems(const TXmlDNode& parent, const QString& path, const QString& positions, bool& onceTaken,
                  std::vector<TOTExport>& items)
{
    int n = 0;
    // n advances for every child, also for those skipped by continue. With the children text,
    // element, text, element below the document element, the two elements get the positions 0.1
    // and 0.3.
    for (const TXmlDNode* child = parent.GetFirstChild(); child; child = child->NextSibling(), ++n) {
        if (child->NodeType() != TXmlDNodeType::Element)
            continue;
        TOTExport item;
        item.ObjName = path + QLatin1Char('\\') + child->NodeName();
        if (item.ObjName == kOncePath) {
            // The flag is passed by reference through the whole recursion, so a second occurrence
            // is found even under another parent of the same name.
            if (onceTaken)
                continue;
            onceTaken = true;
        }
        item.ObjPath = positions + QLatin1Char('.') + QString::number(n);
        // Only the very first child counts: in <a>5<b/>6</a> the value is 5, and an element that
        // starts with a child element gets no value from text after it.
        const TXmlDNode* first = child->GetFirstChild();
        if (first && first->NodeType() == TXmlDNodeType::Text)
            item.Value = first->GetNodeValue();
        // A parent is stored before its children, which gives document order. The recursion is
        // handed the strings of the local item, not of items.back(), because further push_back
        // calls may move the vector's elements.
        items.push_back(item);
        CollectItems(*child, item.ObjName, item.ObjPath, onceTaken, items);
    }
}

} // namespace

QString ReadFilingXmlItems(const QByteArray& bytes, std::vector<TOTExport>& items, QString* root)
{
    // Cleared before the first possible return, so a refusal never leaves the items or root name
    // of an earlier file behind.
    items.clear();
    if (root)
        root->clear();
    // This comes before decoding, so an oversized file costs no further memory.
    if (bytes.size() > kMaxFilingXmlBytes)
        return QStringLiteral("导入文件过大（%1 字节，最多 %2 字节），未导入任何数据。")
            .arg(bytes.size())
            .arg(kMaxFilingXmlBytes);
    const xmltext::DecodedText decoded = xmltext::Decode(bytes);
    if (!decoded.Problem.isEmpty())
        return QStringLiteral("导入文件无法读取：%1，未导入任何数据。").arg(decoded.Problem);
    if (QString problem = CheckWellFormed(decoded.Text); !problem.isEmpty())
        return problem;
    // Declared outside the try block because the element pointers used below point into it.
    TXmlDDocument document;
    try {
        // The object model reads GBK: the text is handed over as GBK, with
        // characters GBK lacks as character references, which the reader
        // turns back into the characters (as it does the file's own).
        QByteArray copy = gbk::Encode(decoded.Text, gbk::Unmappable::CharacterReference);
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        document.LoadFromStream(buffer, TXmlDDocument::CharacterReferences::Decoded);
    } catch (const TZarnException& e) {
        return QStringLiteral("导入文件无法读取：%1，未导入任何数据。").arg(e.Message());
    }
    const TXmlDElement* element = document.GetDocumentElement();
    bool onceTaken = false;
    if (element) {
        if (root)
            *root = element->NodeName();
        // The document element gets no item of its own: it only supplies the empty path prefix and
        // the position 0 that its children build on.
        CollectItems(*element, QString(), QStringLiteral("0"), onceTaken, items);
    }
    return {};
}

QString FilingXmlMismatch(const TZarnTemplate& engine, const QString& root, const std::vector<TOTExport>& items)
{
    const QString own = engine.MappingRoot();
    // The form's own export of any of its files is read back, mapped or not.
    const int page = engine.FiledPage(root);
    // A file is refused here only when a name to compare with is known. If the form has neither a
    // mapping root nor a filed root, the decision is left to the items below.
    if (page < 0 && root != own) {
        const QString filed = own.isEmpty() ? engine.FiledRoot() : own;
        if (!filed.isEmpty())
            return QStringLiteral("导入文件的根元素是<%1>，本报表的申报数据是<%2>，不是本报表的数据，未导入任何数据。")
                .arg(root, filed);
    }
    // Stays empty when the root is none of the form's filing files; then only the mapping can
    // accept an item.
    std::set<QString> filed;
    if (page >= 0)
        for (const TZarnTemplate::FiledElement& element : engine.FiledElements(page))
            if (element.Leaf && element.Sheet >= 0)
                filed.insert(element.Path);
    // One known path is enough; unknown elements beside it do not refuse the file.
    for (const TOTExport& item : items)
        if (engine.Mapping().count(item.ObjName) || filed.count(item.ObjName))
            return {};
    return QStringLiteral("导入文件中没有本报表可以导入的数据，未导入任何数据。");
}

namespace {

// A date as filing XML writes it: 2026-03-31 or 20260331.
QDate FiledDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate date = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    // 20260331 fails the first format and is read by this one. Text in neither format gives an
    // invalid date, which callers must test for.
    if (!date.isValid())
        date = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
    return date;
}

} // namespace

TFilingIdentityCheck FilingXmlIdentity(const TZarnTemplate& engine, const std::vector<TOTExport>& items,
                                       const TFilingIdentity& own)
{
    TFilingIdentityCheck check;
    // Both sides of each comparison are normalized, so only a difference that survives
    // normalization counts as another taxpayer.
    const QString taxpayer = TZarnAccountHelper::NormalizeTaxpayerId(own.Taxpayer);
    const auto shown = [](const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); };
    QString fileTaxpayer;
    // What the file says of the period, as a date where it is one.
    QString fileBegin = shown(own.Begin), fileEnd = shown(own.End);
    bool otherPeriod = false;
    for (const TZarnTemplate::FiledElement& element : engine.FiledElements()) {
        if (!element.Leaf)
            continue;
        const QString value = element.Value.trimmed();
        const QDate date = FiledDate(value);
        // An element's meaning is found by comparing the value the form itself would file with the
        // taxpayer and period; the first match wins. The tests for empty and invalid are needed
        // because an empty element would otherwise match a missing name, and a non-date would
        // equal an unset period date.
        enum { None, Number, Name, Begin, End } kind = None;
        if (!taxpayer.isEmpty() && TZarnAccountHelper::NormalizeTaxpayerId(value) == taxpayer)
            kind = Number;
        else if (!own.Name.trimmed().isEmpty() && value == own.Name.trimmed())
            kind = Name;
        else if (date.isValid() && date == own.Begin)
            kind = Begin;
        else if (date.isValid() && date == own.End)
            kind = End;
        // What the mapping takes is the form's own input, whatever it holds
        // (a 填表日期 on the first day of the period).
        if (kind == None || engine.Mapping().count(element.Path) || check.Paths.count(element.Path))
            continue;
        // Recorded before the file is searched, so the path is reported even when the file lacks
        // the element or leaves it blank. A path that repeats is examined once.
        check.Paths.insert(element.Path);
        // The file's first element of that path says it.
        const auto item = std::find_if(items.begin(), items.end(),
                                       [&](const TOTExport& i) { return i.ObjName == element.Path; });
        if (item == items.end() || item->Value.trimmed().isEmpty())
            continue;
        const QString given = item->Value.trimmed();
        // A differing name is not reported as a difference; a name element only adds its path.
        if (kind == Number && TZarnAccountHelper::NormalizeTaxpayerId(given) != taxpayer)
            fileTaxpayer = given;
        if (kind == Begin || kind == End) {
            const QDate read = FiledDate(given);
            // Dates are compared, not texts: 20260331 in the file agrees with 2026-03-31. Text
            // that is no date counts as another period and is shown as given.
            if (read == (kind == Begin ? own.Begin : own.End))
                continue;
            otherPeriod = true;
            (kind == Begin ? fileBegin : fileEnd) = read.isValid() ? shown(read) : given;
        }
    }
    if (!fileTaxpayer.isEmpty())
        check.Differences << QStringLiteral("文件中的纳税人识别号为“%1”，本报表的纳税人识别号为“%2”").arg(fileTaxpayer, taxpayer);
    // Both ends are printed even if one differs, since the end that agrees still holds the form's
    // own date.
    if (otherPeriod)
        check.Differences << QStringLiteral("文件中的所属时期为%1至%2，本报表的所属时期为%3至%4")
                                 .arg(fileBegin, fileEnd, shown(own.Begin), shown(own.End));
    return check;
}

QString ForeignFilingQuestion(const QStringList& differences)
{
    return QStringLiteral("导入文件不是本报表纳税人或所属时期的数据：\r\n") + differences.join(QStringLiteral("\r\n"))
        + QStringLiteral("\r\n是否仍然导入文件中的报表数据？");
}

TFilingXmlImportResult ImportFilingXml(TZarnTemplate& engine, const QByteArray& bytes,
                                       const CellEditChecks::CodeTables& codes)
{
    TFilingXmlImportResult result;
    std::vector<TOTExport> items;
    QString root;
    // Each step runs only while Refusal is empty, so ImportValues is never reached with a refused
    // file and Problems then stays empty.
    result.Refusal = ReadFilingXmlItems(bytes, items, &root);
    if (result.Refusal.isEmpty())
        result.Refusal = FilingXmlMismatch(engine, root, items);
    if (result.Refusal.isEmpty())
        result.Problems = engine.ImportValues(items, codes, root);
    return result;
}

QStringList SheetsNotCarried(TZarnTemplate& engine)
{
    // Sheets reached by the mapping or by a line of an export are gathered first; the pages are
    // then tested against this set.
    std::set<int> carried;
    for (const auto& [path, entry] : engine.Mapping())
        carried.insert(entry->SheetIndex);
    std::vector<std::pair<QString, int>> files;
    engine.GetXmlExportSheets(files);
    // Without listed export files the loop below still runs once, with page -1.
    if (files.empty())
        files.emplace_back(QString(), -1);
    for (const auto& [name, page] : files)
        for (const TZarnTemplate::FiledElement& element : engine.FiledElements(page))
            if (element.Sheet >= 0)
                carried.insert(element.Sheet);
    workbook::Workbook& book = engine.Workbook();
    const bool protectedBook = book.isProtected();
    QStringList captions;
    for (int sheet = 0; sheet < book.sheetCount(); ++sheet) {
        if (carried.count(sheet) || !engine.IsSheetVisible(sheet))
            continue;
        // A page without a cell to fill (a cover, notes) holds nothing to import.
        std::vector<std::pair<int, int>> cells;
        // The callback cannot stop the walk, so positions are collected first and any_of then ends
        // at the first entry cell.
        book.sheet(sheet).forEachCell([&](int col, int row, const workbook::Cell&) { cells.emplace_back(col, row); });
        const bool fillable = std::any_of(cells.begin(), cells.end(), [&](const std::pair<int, int>& cell) {
            return engine.IsEntryCell(sheet, cell.first, cell.second, protectedBook);
        });
        if (fillable)
            captions << book.sheet(sheet).caption();
    }
    return captions;
}

QString SheetsNotCarriedNote(const QStringList& captions)
{
    if (captions.isEmpty())
        return {};
    return QStringLiteral("导入文件不包含以下表的数据，这些表未导入，保留原有数据：%1")
        .arg(captions.join(QStringLiteral("、")));
}
