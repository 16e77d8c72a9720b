#pragma once

#include "TXMLTag.h"
#include "TXMLTagParser.h"

#include <QStringList>
#include <memory>
#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// The first element of the text, parsed as a file is.
inline std::unique_ptr<TXMLTag> ParseTag(const QString& xml)
{
    TXMLTagParser parser;
    parser.ParseString(xml, QString());
    return parser.PopTag();
}

// Every queued element of the parser, serialised, in order.
inline QStringList DrainXML(TXMLTagParser& parser)
{
    QStringList out;
    while (std::unique_ptr<TXMLTag> tag = parser.PopTag())
        out << tag->XML();
    return out;
}
