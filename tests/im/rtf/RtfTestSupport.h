/*
 * Turns documents into plain strings, so that the RTF tests can compare text and formatting with
 * literals. ReadRtf loads a text with the default limits; RawText and Describe then give its
 * characters and its formatting runs. The unrtf helper gives a second opinion from an outside
 * program and returns nothing when that program cannot be run.
 */
#pragma once

#include "TRtfReader.h"
#include "TRtfWriter.h"
#include "QtPrinters.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QImage>
#include <QUrl>
#include <memory>
#include <optional>

// The document's text with one character per position: pictures U+FFFC,
// paragraph ends "\n", line breaks U+2028.
inline QString RawText(const QTextDocument& document)
{
    // toPlainText would turn line breaks into "\n" and no-break spaces into spaces, and the tests
    // need to tell these apart.
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

// The result of Load is dropped, so input that is refused shows up only as an empty document.
inline std::unique_ptr<QTextDocument> ReadRtf(const QByteArray& rtf)
{
    auto document = std::make_unique<QTextDocument>();
    TRtfReader().Load(rtf, *document);
    return document;
}

// The character format of the character at a position.
inline QTextCharFormat FormatAt(const QTextDocument& document, int position)
{
    // QTextCursor takes only a non-const document; nothing is changed through it. charFormat
    // describes the character before the cursor, hence the step of one: position 0 is read with
    // the cursor at 1.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// One line per run of equal formatting: what the tests compare.
inline QString Describe(const QTextDocument& document)
{
    QString out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        out += QStringLiteral("[li%1]").arg(block.blockFormat().leftMargin());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            out += u'{';
            if (f.isImageFormat()) {
                // The picture is looked up by the name in its format. If the document has no such
                // resource, the image is null and the run reads "pict 0x0", which a comparison
                // then shows.
                const QImage image =
                    document.resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name())).value<QImage>();
                out += QStringLiteral("pict %1x%2 %3").arg(image.width()).arg(image.height()).arg(image.pixel(0, 0), 0, 16);
            } else {
                if (f.fontWeight() >= QFont::DemiBold)
                    out += QStringLiteral("b ");
                if (f.fontItalic())
                    out += QStringLiteral("i ");
                if (f.fontUnderline())
                    out += QStringLiteral("ul ");
                // Colour and size are printed only when set, so automatic text differs from text
                // that was explicitly made black.
                if (f.hasProperty(QTextFormat::ForegroundBrush))
                    out += f.foreground().color().name() + u' ';
                if (f.hasProperty(QTextFormat::FontPointSize))
                    out += QStringLiteral("%1pt ").arg(f.fontPointSize());
                const QStringList families = f.fontFamilies().toStringList();
                if (!families.isEmpty())
                    out += families.first() + u' ';
                out += fragment.text();
            }
            out += u'}';
        }
        out += u'\n';
    }
    return out;
}

// unrtf's text output of an RTF text, without its header lines; empty
// when unrtf is not installed (the caller skips).
inline std::optional<QString> UnrtfText(const QByteArray& rtf)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (program.isEmpty())
        return std::nullopt;
    QTemporaryFile file;
    if (!file.open())
        return std::nullopt;
    file.write(rtf);
    // Writes out the buffered bytes before the other program reads them; the file itself stays
    // until the object is destroyed.
    file.close();
    QProcess unrtf;
    // Its HTML output keeps \\uN characters (the text output cuts them to
    // a byte); tags and entities are undone here.
    unrtf.start(program, {QStringLiteral("--html"), file.fileName()});
    // False after 30 seconds or when the program did not start; both count as not available.
    if (!unrtf.waitForFinished(30000))
        return std::nullopt;
    QString html = QString::fromUtf8(unrtf.readAllStandardOutput());
    const qsizetype comment = html.lastIndexOf(QStringLiteral("-->"));
    if (comment >= 0)
        html = html.mid(comment + 3);
    // Breaks have to become newlines before the next step removes all tags. Entities come after
    // the tags, or an escaped &lt;b&gt; in the text would be removed as a tag.
    html.replace(QRegularExpression(QStringLiteral("<br\\s*/?>")), QStringLiteral("\n"));
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    QString text;
    static const QRegularExpression entity(QStringLiteral("&(#\\d+|[a-z]+);"));
    // One pass from left to right, with at behind the last entity, so nothing is decoded twice:
    // &amp;lt; gives &lt; and not <. An entity with a name not listed here is dropped.
    qsizetype at = 0;
    for (auto it = entity.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        text += html.mid(at, m.capturedStart() - at);
        const QString name = m.captured(1);
        if (name.startsWith(u'#'))
            text += QChar(char16_t(name.mid(1).toUInt()));
        else if (name == u"amp")
            text += u'&';
        else if (name == u"lt")
            text += u'<';
        else if (name == u"gt")
            text += u'>';
        else if (name == u"quot")
            text += u'"';
        else if (name == u"nbsp")
            text += u' ';
        at = m.capturedEnd();
    }
    text += html.mid(at);
    return text;
}
