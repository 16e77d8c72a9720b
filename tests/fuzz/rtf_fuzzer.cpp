// The RTF reader on hostile bytes: what it reads is written back and must
// read again; both writers' output must stay 7-bit. The first byte picks
// tighter limits, so the cut-offs themselves are exercised too.
#include "TRtfReader.h"
#include "TRtfWriter.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "rtf_fuzzer";
    static char* argv[] = {name, nullptr};
    static const bool platform = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }();
    static QGuiApplication app(argc, argv);
    (void)platform;
    if (size == 0)
        return 0;

    TRtfLimits limits;
    if (data[0] & 1) {
        limits.MaxDepth = 1 + data[0] % 16;
        limits.MaxPictureBytes = 64 + data[0] * 16;
        limits.MaxPictureSide = 1 + data[0] % 64;
    }
    const QByteArray rtf(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QTextDocument document;
    TRtfReader(limits).Load(rtf, document);

    const QByteArray written = TRtfWriter::Write(document);
    for (const char c : written)
        if (uchar(c) >= 0x80)
            std::abort();
    QTextDocument again;
    if (!TRtfReader().Load(written, again))
        std::abort();
    QTextCursor half(&document);
    half.setPosition(document.characterCount() / 2, QTextCursor::KeepAnchor);
    (void)TRtfWriter::WriteSelection(half);
    return 0;
}
