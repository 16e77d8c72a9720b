#include "LogTransform.h"

#include "TMessageLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <memory>
#include <mutex>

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

} // namespace

TLogPage TransformLog(const QString& logFile)
{
    InitOnce();
    TLogPage page;
    page.FailedFile = logFile;
    Doc doc = ReadDoc(logFile);
    if (!doc)
        return page;
    const QString sheetFile = StyleSheetOf(doc.get(), QFileInfo(logFile).absolutePath());
    if (sheetFile.isEmpty())
        return page;
    page.FailedFile = sheetFile;
    Doc sheetDoc = ReadDoc(sheetFile);
    if (!sheetDoc)
        return page;
    // The style sheet takes over its document.
    std::unique_ptr<xsltStylesheet, SheetFree> sheet(xsltParseStylesheetDoc(sheetDoc.get()));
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
    Doc result(xsltApplyStylesheetUser(sheet.get(), doc.get(), nullptr, nullptr, nullptr, context.get()));
    if (!result || context->state != XSLT_STATE_OK)
        return page;
    xmlChar* out = nullptr;
    int length = 0;
    if (xsltSaveResultToString(&out, &length, result.get(), sheet.get()) != 0)
        return page;
    page.Html = QByteArray(reinterpret_cast<const char*>(out), length);
    xmlFree(out);
    page.Ok = true;
    page.FailedFile.clear();
    return page;
}
