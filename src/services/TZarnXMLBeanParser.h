#pragma once

#include "TZarnCommonXmlBean.h"

#include <QByteArray>
#include <memory>

// Turns a bean into the XML text of the wire (GBK bytes) and back.
class TZarnXMLBeanParser {
public:
    // Throws TZarnException when a part's raw XML is not well-formed.
    static QByteArray WriteBean(const TZarnCommonXmlBean& bean);
    // Null when the text is not well-formed or has no "head"; never throws.
    static std::unique_ptr<TZarnCommonXmlBean> ParseBean(const QByteArray& text);
};
