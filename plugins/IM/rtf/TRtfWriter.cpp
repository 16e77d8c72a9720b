#include "TRtfWriter.h"

#include "RtfBitmap.h"
#include "RtfCodePages.h"

#include <QImage>
#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <cmath>

namespace {

class Writer
{
public:
    explicit Writer(const QTextDocument& document) : m_document(document) {}

    QByteArray Write(int from, int to);

private:
    void Block(const QTextBlock& block, int from, int to);
    void Fragment(const QTextFragment& fragment, int from, int to);
    void Picture(const QTextImageFormat& format);
    void Text(QStringView text);
    QByteArray Attributes(const QTextCharFormat& format);
    int FontIndex(const QString& family);
    int ColourIndex(const QColor& colour);

    const QTextDocument& m_document;
    QByteArray m_body;
    QStringList m_fonts;
    QList<QColor> m_colours;
};

QByteArray Writer::Write(int from, int to)
{
    m_fonts << m_document.defaultFont().family();
    for (QTextBlock block = m_document.findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        Block(block, from, to);
        // The block's end is a paragraph mark only when it lies inside the range.
        const int end = block.position() + block.length() - 1;
        if (end >= from && end < to)
            m_body += "\\par\r\n";
    }

    QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl";
    for (int i = 0; i < m_fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset134 ";
        const QString& name = m_fonts[i];
        for (const QChar c : name) {
            if (c.unicode() < 0x80 && c != u';' && c != u'\\' && c != u'{' && c != u'}') {
                out += char(c.unicode());
            } else {
                for (const char b : EncodeGbk(QStringView(&c, 1)))
                    out += "\\'" + QByteArray::number(uchar(b), 16).rightJustified(2, '0');
            }
        }
        out += ";}";
    }
    out += "}";
    if (!m_colours.isEmpty()) {
        out += "{\\colortbl ;";
        for (const QColor& c : m_colours)
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue"
                   + QByteArray::number(c.blue()) + ";";
        out += "}";
    }
    // The \f0 starts unrtf's body; our text is in groups that reset it.
    out += "\r\n\\uc1\\pard\\plain\\f0 ";
    out += m_body;
    out += "}\r\n";
    return out;
}

void Writer::Block(const QTextBlock& block, int from, int to)
{
    const double margin = block.blockFormat().leftMargin();
    m_body += "\\pard";
    if (margin != 0)
        m_body += "\\li" + QByteArray::number(qRound(margin * 15));
    m_body += ' ';
    for (auto it = block.begin(); !it.atEnd(); ++it)
        Fragment(it.fragment(), from, to);
}

void Writer::Fragment(const QTextFragment& fragment, int from, int to)
{
    const int start = qMax(fragment.position(), from);
    const int end = qMin(fragment.position() + fragment.length(), to);
    if (start >= end)
        return;
    const QTextCharFormat format = fragment.charFormat();
    const QString text = fragment.text().mid(start - fragment.position(), end - start);
    if (format.isImageFormat()) {
        for (qsizetype i = 0; i < text.size(); ++i)
            Picture(format.toImageFormat());
        return;
    }
    m_body += '{';
    m_body += Attributes(format);
    m_body += ' ';
    Text(text);
    m_body += '}';
}

void Writer::Picture(const QTextImageFormat& format)
{
    const QVariant resource = m_document.resource(QTextDocument::ImageResource, QUrl(format.name()));
    QImage image = resource.value<QImage>();
    if (image.isNull())
        image = resource.value<QPixmap>().toImage();
    if (image.isNull())
        return;
    m_body += "{\\pict\\dibitmap " + HexUpper(ImageToDib(image)) + " }";
}

QByteArray Writer::Attributes(const QTextCharFormat& format)
{
    QByteArray out = "\\plain";
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        out += "\\f" + QByteArray::number(FontIndex(families.first()));
    if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
        out += "\\fs" + QByteArray::number(qRound(format.fontPointSize() * 2));
    if (format.fontWeight() >= QFont::DemiBold)
        out += "\\b";
    if (format.fontItalic())
        out += "\\i";
    if (format.fontUnderline())
        out += "\\ul";
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        out += "\\cf" + QByteArray::number(ColourIndex(format.foreground().color()));
    return out;
}

void Writer::Text(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            m_body += '\\';
            m_body += char(u);
        } else if (u == '\t') {
            m_body += "\\tab ";
        } else if (u == QChar::LineSeparator || u == '\n' || u == '\r') {
            m_body += "\\line ";
        } else if (u == QChar::ParagraphSeparator) {
            m_body += "\\par ";
        } else if (u >= 0x20 && u < 0x7F) {
            m_body += char(u);
        } else if (u < 0x20 || u == QChar::ObjectReplacementCharacter) {
            continue;
        } else {
            // Readers without Unicode take the GBK bytes that follow. Each
            // such character is a group of its own, so its \uc ends with
            // it (unrtf miscounts a fallback that follows another).
            const QByteArray gbk = c.isSurrogate() ? QByteArray() : EncodeGbk(text.sliced(i, 1));
            m_body += "{\\uc" + QByteArray::number(gbk.isEmpty() ? 1 : gbk.size()) + "\\u" + QByteArray::number(qint16(u));
            if (gbk.isEmpty()) {
                m_body += '?';
            } else {
                for (const char b : gbk)
                    m_body += "\\'" + QByteArray::number(uchar(b), 16).rightJustified(2, '0');
            }
            m_body += '}';
        }
    }
}

int Writer::FontIndex(const QString& family)
{
    const qsizetype index = m_fonts.indexOf(family);
    if (index >= 0)
        return int(index);
    m_fonts << family;
    return int(m_fonts.size() - 1);
}

int Writer::ColourIndex(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    for (qsizetype i = 0; i < m_colours.size(); ++i)
        if (m_colours[i].rgb() == rgb.rgb())
            return int(i + 1);
    m_colours << rgb;
    return int(m_colours.size());
}

} // namespace

QByteArray TRtfWriter::Write(const QTextDocument& document)
{
    return Writer(document).Write(0, document.characterCount() - 1);
}

QByteArray TRtfWriter::WriteSelection(const QTextCursor& cursor)
{
    if (!cursor.document())
        return Writer(QTextDocument()).Write(0, 0);
    return Writer(*cursor.document()).Write(cursor.selectionStart(), cursor.selectionEnd());
}
