#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// The instant-mail file (".inm"): one `message` element in UTF-8 without a
// declaration, carrying the note, the subject and the attached files in
// Base64. The sender writes it, carries it to the peer, and the receiver and
// the history window read it back.
namespace InstantMail {

// Attachments added through the attach button sum to at most this (2 MiB).
inline constexpr qint64 MaxAttachBytes = 2097152;
// A mail file larger than this is not read, and an incoming transfer that
// grows past it is ended: recordings may push a mail past 2 MiB, but no
// genuine mail comes near this.
inline constexpr qint64 MaxMailFileBytes = 64LL * 1024 * 1024;

inline const QString FileExtension = QStringLiteral(".inm");
// The body of a mail whose note is empty.
inline const QString EmptyNoteBody = QStringLiteral("无信息");

// "SendInstant/" and "Brelt/InstantMail/" under the install root, each
// ending in "/".
QString SendFolder();
QString ReceiveFolder();
// A new braced upper-case GUID followed by ".inm".
QString NewMailFileName();

// Kibibytes rounded up with thousands separators, then " KB": 0 bytes give
// "0 KB", 1 byte "1 KB", 1,048,576 bytes "1,024 KB".
QString SizeText(qint64 bytes);

} // namespace InstantMail

struct InstantMailAttachment
{
    QString FileName;      // without folder
    qint64 FileSize = 0;   // as announced by the `filesize` child
    QByteArray FileData64; // the `filedata` text: standard Base64, no line breaks

    static InstantMailAttachment FromBytes(const QString& fileName, const QByteArray& bytes);
    // The attached bytes; nullopt when the Base64 text does not decode.
    std::optional<QByteArray> Decode() const;
};

struct InstantMailFile
{
    QString From;    // sender's bare JID
    QString To;      // receiver's full JID
    QString Id;      // packet id
    QString Stamp;   // local build time, "yyyy-MM-dd HH:mm:ss"
    QString Body;    // plain text of the note, "无信息" when the note is empty
    QString Rtf;     // the whole note as RTF; empty when the note is empty
    QString Subject;
    std::vector<InstantMailAttachment> Attachments;

    // Sets Body and Rtf from the note by the file's rule: an empty note gives
    // the body "无信息" and no `rtf`.
    void SetNote(const QString& plainText, const QString& rtf);
    // What a reader shows as the note: the RTF when present, else the body.
    bool NoteIsRtf() const { return !Rtf.isEmpty(); }
    QString NoteText() const { return NoteIsRtf() ? Rtf : Body; }

    // The file's bytes: `message` with `from`, `to`, `id`, `stamp` in that
    // order, then `body`, `rtf` (only when not empty), `subject` and one
    // `attachment` per entry.
    QByteArray ToXML() const;
    // Written through a temporary file renamed into place; false when the
    // file cannot be written.
    bool Write(const QString& path) const;

    // The mail in the bytes; nullopt when they hold no `message` element.
    // `to`, `id` and `stamp` are read too, but readers rely on none of them.
    static std::optional<InstantMailFile> Parse(QByteArrayView bytes);
    // Parse of the file; nullopt when it is missing, unreadable, larger
    // than MaxMailFileBytes or holds no mail.
    static std::optional<InstantMailFile> Read(const QString& path);
};
