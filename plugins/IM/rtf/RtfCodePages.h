#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <map>

// The Windows code page of an RTF \fcharset; 0 when the charset names none
// (the document's \ansicpg applies).
int RtfCharsetCodePage(int charset);

// Decoders of 8-bit RTF text by Windows code page, made once per reader.
// An unknown code page reads as Windows-1252.
class RtfDecoders
{
public:
    QString Decode(const QByteArray& bytes, int codePage);

private:
    std::map<int, QStringDecoder> m_decoders;
};

// GBK (code page 936), the code page of the text we write.
class GbkEncoder
{
public:
    GbkEncoder();
    // The character's GBK bytes; empty when GBK cannot hold it.
    QByteArray Encode(QStringView character);

private:
    QStringEncoder m_encoder;
};
