#include "LogTransform.h"

#include "TMessageLog.h"
#include "TMsgLogBook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Parser options for files of other people's text: no network, no
// entity substitution, no DTD loading, no huge-document relaxations.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;

struct DocFree
{
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
struct SheetFree
{
    void operator()(xsltStylesheetPtr sheet) const { xsltFreeStylesheet(sheet); }
};
struct PrefsFree
{
    void operator()(xsltSecurityPrefsPtr prefs) const { xsltFreeSecurityPrefs(prefs); }
};
struct ContextFree
{
    void operator()(xsltTransformContextPtr context) const { xsltFreeTransformContext(context); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;
using Sheet = std::unique_ptr<xsltStylesheet, SheetFree>;

// Appends the serialised page to a byte array, which grows geometrically:
// no second copy of the page and no large buffer of libxml's to free.
int AppendToBytes(void* context, const char* buffer, int length)
{
    static_cast<QByteArray*>(context)->append(buffer, length);
    return length;
}

void Quiet(void*, const char*, ...) {}

void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // Errors go to the result, not to the terminal.
        xmlSetGenericErrorFunc(nullptr, Quiet);
        xsltSetGenericErrorFunc(nullptr, Quiet);
    });
}

Doc ReadDoc(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > IMLog::MaxLogBytes)
        return nullptr;
    const QByteArray bytes = file.readAll();
    const QByteArray url = QUrl::fromLocalFile(fileName).toEncoded();
    return Doc(xmlReadMemory(bytes.constData(), int(bytes.size()), url.constData(), nullptr, kParseOptions));
}

// The style sheet the log's processing instruction names, as a file of the
// log's folder; empty when there is none.
QString StyleSheetOf(xmlDocPtr doc, const QString& folder)
{
    for (xmlNodePtr node = doc->children; node; node = node->next) {
        if (node->type != XML_PI_NODE || xmlStrcmp(node->name, BAD_CAST "xml-stylesheet") != 0)
            continue;
        const QString data = QString::fromUtf8(reinterpret_cast<const char*>(node->content));
        static const QRegularExpression href(QStringLiteral("href\\s*=\\s*[\"']([^\"']*)[\"']"));
        const QRegularExpressionMatch match = href.match(data);
        if (!match.hasMatch())
            return {};
        // Only a plain name of the log's own folder: no path, no URL.
        const QString name = match.captured(1);
        if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(u':'))
            return {};
        const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString& entry : entries)
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return QDir(folder).filePath(entry);
        return QDir(folder).filePath(name);
    }
    return {};
}

QString PropText(xmlNodePtr node, const char* name)
{
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    const QString text = value ? QString::fromUtf8(reinterpret_cast<const char*>(value)) : QString();
    xmlFree(value);
    return text;
}

// Puts the log's messages in the order the contact's message panel pages
// them (LogOrder): the page shows it whatever the style sheet in the folder
// sorts by, an older one that knows no "stamp" included. The sheet's own
// sort keeps this order for equal keys.
void SortMessages(xmlDocPtr doc)
{
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (!root)
        return;
    std::vector<xmlNodePtr> messages;
    std::vector<TLogOrderKey> keys;
    for (xmlNodePtr node = root->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE || xmlStrcmp(node->name, BAD_CAST "message") != 0)
            continue;
        messages.push_back(node);
        keys.push_back(LogOrderKeyOf(PropText(node, "SessionID"), PropText(node, "stamp")));
    }
    const std::vector<int> order = LogOrder(keys);
    if (std::is_sorted(order.begin(), order.end()))
        return;
    for (const int i : order) {
        xmlUnlinkNode(messages[size_t(i)]);
        xmlAddChild(root, messages[size_t(i)]);
    }
}

} // namespace

struct TLogTrees
{
    Doc log;
    Sheet sheet;
    Doc result;
};

void TLogTreesFree::operator()(TLogTrees* trees) const
{
    delete trees;
}

void FreeInBackground(TLogTreesPtr trees)
{
    if (trees)
        QThreadPool::globalInstance()->start([raw = trees.release()] { TLogTreesFree()(raw); });
}

TLogPage TransformLog(const QString& logFile)
{
    InitOnce();
    TLogPage page;
    page.FailedFile = logFile;
    page.Trees.reset(new TLogTrees);
    Doc& doc = page.Trees->log;
    doc = ReadDoc(logFile);
    if (!doc)
        return page;
    SortMessages(doc.get());
    const QString sheetFile = StyleSheetOf(doc.get(), QFileInfo(logFile).absolutePath());
    if (sheetFile.isEmpty())
        return page;
    page.FailedFile = sheetFile;
    Doc sheetDoc = ReadDoc(sheetFile);
    if (!sheetDoc)
        return page;
    // The style sheet takes over its document.
    Sheet& sheet = page.Trees->sheet;
    sheet.reset(xsltParseStylesheetDoc(sheetDoc.get()));
    if (!sheet)
        return page;
    sheetDoc.release();

    std::unique_ptr<xsltSecurityPrefs, PrefsFree> prefs(xsltNewSecurityPrefs());
    for (xsltSecurityOption option : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                      XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
        xsltSetSecurityPrefs(prefs.get(), option, xsltSecurityForbid);
    std::unique_ptr<xsltTransformContext, ContextFree> context(xsltNewTransformContext(sheet.get(), doc.get()));
    if (!context || xsltSetCtxtSecurityPrefs(prefs.get(), context.get()) != 0)
        return page;
    Doc& result = page.Trees->result;
    result.reset(xsltApplyStylesheetUser(sheet.get(), doc.get(), nullptr, nullptr, nullptr, context.get()));
    if (!result || context->state != XSLT_STATE_OK)
        return page;
    // As xsltSaveResultToString writes it, the output encoding of the style
    // sheet included.
    const xmlChar* encodingName = nullptr;
    XSLT_GET_IMPORT_PTR(encodingName, sheet.get(), encoding);
    xmlCharEncodingHandlerPtr encoder = encodingName ? xmlFindCharEncodingHandler(reinterpret_cast<const char*>(encodingName)) : nullptr;
    if (encoder && xmlStrEqual(reinterpret_cast<const xmlChar*>(encoder->name), BAD_CAST "UTF-8"))
        encoder = nullptr;
    QByteArray html;
    xmlOutputBufferPtr out = xmlOutputBufferCreateIO(AppendToBytes, nullptr, &html, encoder);
    if (!out) {
        if (encoder)
            xmlCharEncCloseFunc(encoder);
        return page;
    }
    if (xsltSaveResultTo(out, result.get(), sheet.get()) < 0) {
        xmlOutputBufferClose(out);
        return page;
    }
    if (xmlOutputBufferClose(out) < 0)
        return page;
    page.Html = std::move(html);
    page.Ok = true;
    page.FailedFile.clear();
    return page;
}
