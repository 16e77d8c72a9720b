#pragma once

#include "TZarnCommonXmlBean.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// Turns a bean into the XML text of the wire (GBK bytes) and back.
class TZarnXMLBeanParser {
public:
    // Throws TZarnException when a part's raw XML is not well-formed.
    static QByteArray WriteBean(const TZarnCommonXmlBean& bean);
    // Null when the text cannot be decoded (DecodeText), is not well-formed
    // or has no "head"; never throws.
    static std::unique_ptr<TZarnCommonXmlBean> ParseBean(const QByteArray& text);
    // The characters of a bean's text, read in the encoding its declaration
    // names: the GBK family (GBK, GB2312, CP936, windows-936, GB18030, ...)
    // or UTF-8; a text that declares none is GBK, as the client writes it.
    // Nullopt for an encoding the client cannot read and for bytes that are
    // not valid in the encoding, so that nothing garbled is ever stored.
    static std::optional<QString> DecodeText(const QByteArray& text);
    // The bytes of a bean's text that arrived as characters (the plain
    // invoke), in the encoding its declaration names, so that DecodeText
    // reads the same characters back: UTF-8 for UTF-8, else GBK.
    static QByteArray EncodeText(const QString& text);
};
