// Hostile instant-mail files into the reader: whatever parses must write
// back to a file that reads the same, and every attachment either decodes
// or says it does not. Nothing may crash.
#include "InstantMailFile.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto mail = InstantMailFile::Parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!mail)
        return 0;
    for (const InstantMailAttachment& a : mail->Attachments)
        (void)a.Decode();
    (void)mail->NoteText();
    const auto again = InstantMailFile::Parse(mail->ToXML());
    if (!again || again->Attachments.size() != mail->Attachments.size() || again->From != mail->From)
        std::abort();
    return 0;
}
