#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

// The Windows code page of an RTF \fcharset; 0 when the charset names none
// (the document's \ansicpg applies).
int RtfCharsetCodePage(int charset);

// 8-bit RTF text by Windows code page; an unknown code page reads as
// Windows-1252.
QString DecodeCodePage(const QByteArray& bytes, int codePage);

// A character's GBK (code page 936) bytes, the fallback of the text we
// write; empty when GBK cannot hold it.
QByteArray EncodeGbk(QStringView character);
