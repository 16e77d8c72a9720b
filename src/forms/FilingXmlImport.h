#pragma once

#include "CellEditChecks.h"
#include "TOTExport.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <set>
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
// (and `items` is left empty). `root`, when given, receives the name of the
// document element.
QString ReadFilingXmlItems(const QByteArray& bytes, std::vector<TOTExport>& items, QString* root = nullptr);

// Whether a file read (its document element `root` and its items) is one
// the form imports: its document element is the mapping's or that of one of
// the form's own filing files, and at least one of its elements maps to a
// cell, by the mapping or by the line of the form's export that files it. Empty when it is, otherwise
// the refusal: nothing is imported.
QString FilingXmlMismatch(const TZarnTemplate& engine, const QString& root, const std::vector<TOTExport>& items);

// Whose and which period's figures a filing file holds. The elements that
// the form's own filing XML fills with the taxpayer's number or name or a
// date of the period, and that the mapping does not take, are the file's
// identity; FilingXmlIdentity reads them.
struct TFilingIdentity {
    QString Taxpayer;  // the taxpayer number
    QString Name;      // the taxpayer's name
    QDate Begin, End;  // the period
};
struct TFilingIdentityCheck {
    // The differences of taxpayer number and period, one line each ("文件
    // 中的纳税人识别号为…"); empty when the file is the form's own taxpayer's
    // and period's, or does not say.
    QStringList Differences;
    // The paths of the identity elements: they are never the form's to take.
    std::set<QString> Paths;
};
TFilingIdentityCheck FilingXmlIdentity(const TZarnTemplate& engine, const std::vector<TOTExport>& items,
                                       const TFilingIdentity& own);
// The question asked before another taxpayer's or period's figures are taken.
QString ForeignFilingQuestion(const QStringList& differences);

// The captions of the pages the user fills that no filing file of the form
// carries (no line of its exports and no mapping entry reads them): an
// import leaves them as they were, and says so.
QStringList SheetsNotCarried(TZarnTemplate& engine);
// The note an import adds for them; empty for none.
QString SheetsNotCarriedNote(const QStringList& captions);

struct TFilingXmlImportResult {
    QString Refusal;                       // not empty: nothing was imported
    std::vector<TImportProblem> Problems;  // problems and refused values of an import done
};

// Reads the file's items and imports them through the engine's mapping
// (TZarnTemplate::ImportValues), after the refusals of FilingXmlMismatch.
// The question whether to take another taxpayer's or period's figures, and
// leaving the identity elements out, are the caller's (the editing frame).
TFilingXmlImportResult ImportFilingXml(TZarnTemplate& engine, const QByteArray& bytes,
                                       const CellEditChecks::CodeTables& codes = {});
