/*
 * Text and path helpers for browsing a contact's shared folders, and the parser for the list
 * itself. Remote paths are handled as plain strings with the contact's separator, never through
 * QDir, because they belong to another computer. Only FreeTargetPath looks at the local disk, and
 * it creates nothing there.
 */
#include "GetShareList.h"

#include "PeerFileName.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace GetShare {

namespace {
bool IsSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}
} // namespace

QString NodeCaption(const QString& name)
{
    // "C:\Music\" loses its last separator and then gives "Music". Only one separator is dropped,
    // so a name ending in two gives an empty caption.
    QString text = name;
    if (!text.isEmpty() && IsSeparator(text.back()))
        text.chop(1);
    if (text.endsWith(u':'))
        text.chop(1);
    qsizetype cut = text.size();
    while (cut > 0 && !IsSeparator(text.at(cut - 1)))
        --cut;
    return text.mid(cut);
}

QChar PathSeparator(const QString& topName)
{
    // A name with both separators, or with neither, counts as a Windows path.
    return topName.contains(u'/') && !topName.contains(u'\\') ? QChar(u'/') : QChar(u'\\');
}

QString JoinRemotePath(const QString& left, const QString& right, QChar separator)
{
    if (left.isEmpty())
        return right;
    if (left.endsWith(separator))
        return left + right;
    return left + separator + right;
}

QString SizeText(qint64 bytes)
{
    // Adding 1023 rounds up: 1 byte and 1,024 bytes both show 1 KB, 1,025 bytes show 2 KB.
    const qint64 kb = bytes <= 0 ? 0 : (bytes + 1023) / 1024;
    QLocale english(QLocale::English);
    return english.toString(kb) + QStringLiteral(" KB");
}

QString SizeText(const QString& size)
{
    bool ok = false;
    const qint64 bytes = size.trimmed().toLongLong(&ok);
    return ok ? SizeText(bytes) : QString();
}

QString FreeTargetPath(const QString& folder, const QString& remotePath, const QStringList& taken)
{
    const QString name = PeerBaseName(remotePath);
    if (name.isEmpty())
        return {};
    const QString base = QDir(folder).absolutePath() + u'/';
    QString target = base + name;
    // A dot at the start begins no extension: ".profile" becomes ".profile (2)", while "a.tar.gz"
    // becomes "a.tar (2).gz".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    // exists() follows links and is false for a dangling one, hence the separate link test.
    // Entries in taken are compared as exact text, so they must be absolute paths in the form
    // returned here.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink() || taken.contains(target); ++n)
        target = base + stem + QStringLiteral(" (%1)").arg(n) + extension;
    return target;
}

std::unique_ptr<TXMLTag> ParseShareList(const QByteArray& utf8)
{
    if (utf8.size() > MaxListBytes)
        return nullptr;
    TXMLTagParser::Limits limits;
    // The whole list is one element, so the parser's own limit has to allow as much as the size
    // check above.
    limits.MaxStanzaBytes = MaxListBytes;
    TXMLTagParser parser(limits);
    parser.ParseString(QString::fromUtf8(utf8), QString());
    return parser.PopTag();
}

} // namespace GetShare
