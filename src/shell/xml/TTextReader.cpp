/*
 * Refills the reader's buffer and enforces the size limit across refills.
 */
#include "TTextReader.h"

#include "EXmlReader.h"
#include "XmlMessages.h"

#include <QIODevice>

TTextReader::TTextReader(QIODevice& device, qint64 maxBytes) : device_(device), maxBytes_(maxBytes) {}

bool TTextReader::Fill()
{
    // Reset before the read, so that a failed or empty one leaves an empty window.
    pos_ = 0;
    size_ = 0;
    const qint64 n = device_.read(buffer_, kBufferSize);
    if (n <= 0)
        return false;
    total_ += n;
    if (total_ > maxBytes_)
        throw EXmlReader(xmlmsg::Text(xmlmsg::kTooLarge));
    size_ = qsizetype(n);
    return true;
}
