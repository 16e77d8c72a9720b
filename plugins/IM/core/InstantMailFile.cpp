/*
 * Turns an instant mail into the bytes of its file and back, and names the folders and files it
 * lives in. Writing goes from SetNote through ToXML to Write, reading from Read through Parse,
 * with attachments kept as Base64 text until Decode is called. Failures come back as false or
 * nullopt, so a caller has to test each result before using it.
 */
#include "InstantMailFile.h"

#include "SafeFileWriter.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"
#include "TZarnGlobals.h"
#include "XMLUtils.h"

#include <QFile>
#include <QUuid>

namespace InstantMail {

QString SendFolder()
{
    return TZarnGlobals::Instance().InstallRoot + QStringLiteral("SendInstant/");
}

QString ReceiveFolder()
{
    return TZarnGlobals::Instance().InstallRoot + QStringLiteral("Brelt/InstantMail/");
}

QString NewMailFileName()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper() + FileExtension;
}

QString SizeText(qint64 bytes)
{
    // Adding 1023 before the division rounds up: 1025 bytes give 2. Zero and negative sizes give
    // 0.
    qint64 kib = bytes <= 0 ? 0 : (bytes + 1023) / 1024;
    QString digits = QString::number(kib);
    // Commas go in from the right, so positions further left stay valid: 1205633 becomes 1205,633
    // and then 1,205,633. Stopping at 0 avoids a leading comma.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return digits + QStringLiteral(" KB");
}

} // namespace InstantMail

InstantMailAttachment InstantMailAttachment::FromBytes(const QString& fileName, const QByteArray& bytes)
{
    return {fileName, bytes.size(), bytes.toBase64()};
}

std::optional<QByteArray> InstantMailAttachment::Decode() const
{
    // Without the abort option Qt skips invalid characters and returns damaged bytes as if they
    // were good.
    auto decoded = QByteArray::fromBase64Encoding(FileData64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

void InstantMailFile::SetNote(const QString& plainText, const QString& rtf)
{
    // The plain text alone decides: when it is empty, any RTF passed along is dropped.
    if (plainText.isEmpty()) {
        Body = InstantMail::EmptyNoteBody;
        Rtf.clear();
    } else {
        Body = plainText;
        Rtf = rtf;
    }
}

QByteArray InstantMailFile::ToXML() const
{
    // The element model keeps attributes sorted by name; the file fixes the
    // order from, to, id, stamp, so the root's start tag is written here.
    QString out;
    // An estimate that spares repeated reallocation; the string still grows if escaping makes the
    // text longer.
    qsizetype reserve = Body.size() + Rtf.size() + Subject.size() + 256;
    for (const auto& a : Attachments)
        reserve += a.FileData64.size() + a.FileName.size() + 96;
    out.reserve(reserve);
    out += QStringLiteral("<message");
    const std::pair<const char16_t*, const QString*> attributes[] = {
        {u"from", &From}, {u"to", &To}, {u"id", &Id}, {u"stamp", &Stamp}};
    for (const auto& [name, value] : attributes) {
        out += u' ';
        out += QStringView(name);
        out += u"=\"";
        AppendEscapedXML(out, *value);
        out += u'"';
    }
    out += u'>';
    TXMLTag(QStringLiteral("body"), Body).WriteXML(out);
    if (!Rtf.isEmpty())
        TXMLTag(QStringLiteral("rtf"), Rtf).WriteXML(out);
    TXMLTag(QStringLiteral("subject"), Subject).WriteXML(out);
    for (const auto& a : Attachments) {
        // Base64 needs no escaping: appended directly so a 2 MiB mail is not copied twice more.
        out += QStringLiteral("<attachment>");
        TXMLTag(QStringLiteral("filename"), a.FileName).WriteXML(out);
        TXMLTag(QStringLiteral("filesize"), QString::number(a.FileSize)).WriteXML(out);
        out += QStringLiteral("<filedata>");
        out += QLatin1StringView(a.FileData64);
        out += QStringLiteral("</filedata></attachment>");
    }
    out += QStringLiteral("</message>");
    return out.toUtf8();
}

bool InstantMailFile::Write(const QString& path) const
{
    SafeFileWriter file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = ToXML();
    // A short write returns before commit, so the file already at the path is not replaced by a
    // partial one.
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

std::optional<InstantMailFile> InstantMailFile::Parse(QByteArrayView bytes)
{
    // Checked before decoding, which would make a second, larger copy of the bytes.
    if (bytes.size() > InstantMail::MaxMailFileBytes)
        return std::nullopt;
    TXMLTagParser parser;
    parser.ParseString(QString::fromUtf8(bytes), QString());
    std::unique_ptr<TXMLTag> root = parser.PopTag();
    if (!root || root->GetName() != u"message")
        return std::nullopt;
    InstantMailFile mail;
    mail.From = root->GetAttribute(QStringLiteral("from"));
    mail.To = root->GetAttribute(QStringLiteral("to"));
    mail.Id = root->GetAttribute(QStringLiteral("id"));
    mail.Stamp = root->GetAttribute(QStringLiteral("stamp"));
    mail.Body = root->GetBasicText(QStringLiteral("body"));
    mail.Rtf = root->GetBasicText(QStringLiteral("rtf"));
    mail.Subject = root->GetBasicText(QStringLiteral("subject"));
    for (TXMLTag* tag : root->QueryTags(QStringLiteral("attachment"))) {
        InstantMailAttachment a;
        a.FileName = tag->GetBasicText(QStringLiteral("filename"));
        // Text that is not a number gives 0. The size is not compared with the data, so it remains
        // the sender's claim.
        a.FileSize = tag->GetBasicText(QStringLiteral("filesize")).toLongLong();
        a.FileData64 = tag->GetBasicText(QStringLiteral("filedata")).toLatin1();
        mail.Attachments.push_back(std::move(a));
    }
    return mail;
}

std::optional<InstantMailFile> InstantMailFile::Read(const QString& path)
{
    QFile file(path);
    // The size is checked before readAll, so an oversized file is never loaded.
    if (!file.open(QIODevice::ReadOnly) || file.size() > InstantMail::MaxMailFileBytes)
        return std::nullopt;
    return Parse(file.readAll());
}
