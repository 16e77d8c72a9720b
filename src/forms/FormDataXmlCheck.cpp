#include "FormDataXmlCheck.h"

#include "GbkCodec.h"

#include <expat.h>
#include <memory>

QString CheckFormDataXml(const QByteArray& xml)
{
    // expat reads no GBK: the text is handed over as UTF-8, which overrides
    // the encoding its declaration names.
    const QByteArray utf8 = gbk::Decode(xml).toUtf8();
    const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"), XML_ParserFree);
    if (!parser)
        return QStringLiteral("表单数据 XML 无法检查：内存不足");
    if (XML_Parse(parser.get(), utf8.constData(), int(utf8.size()), XML_TRUE) == XML_STATUS_OK)
        return {};
    return QStringLiteral("表单数据 XML 格式不正确（第 %1 行，第 %2 列）：%3")
        .arg(XML_GetCurrentLineNumber(parser.get()))
        .arg(XML_GetCurrentColumnNumber(parser.get()) + 1)
        .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser.get()))));
}
