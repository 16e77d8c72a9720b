// The working-paper server's replies from outside: any bytes, fed in pieces of
// any size, end in lines, raw pieces or a protocol error, never a crash; the
// same bytes give the same lines whatever the pieces; numbers and "size|name"
// replies never yield a size outside 0..2^31-1 or a name with a folder.
#include "TWpServerProtocol.h"

#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace wpserver;

namespace {

// Lines up to the first error, with raw takes of `raw` bytes after each line
// whose text is a number.
QStringList readAll(const uint8_t* data, size_t size, size_t piece, bool& failed)
{
    TWpReplyReader reader;
    QStringList lines;
    failed = false;
    try {
        for (size_t at = 0; at < size; at += piece) {
            reader.Feed(reinterpret_cast<const char*>(data + at), qsizetype(std::min(piece, size - at)));
            while (std::optional<QString> line = reader.TakeLine()) {
                if (line->toUtf8().size() > kMaxLineBytes * 3)
                    std::abort();
                lines << *line;
                if (const std::optional<qint64> n = ParseNumber(*line); n && *n > 0)
                    lines << QString::fromLatin1(reader.TakeRaw(std::min<qint64>(*n, 64)).toHex());
                if (const std::optional<FileReply> f = ParseFileReply(*line)) {
                    if (f->Size < 0 || f->Size > kMaxFileSize || f->Name.contains(QLatin1Char('/')) ||
                        f->Name.contains(QLatin1Char('\\')) || f->Name == QLatin1String("..") || f->Name.isEmpty())
                        std::abort();
                }
            }
        }
    } catch (const TWpProtocolError&) {
        failed = true;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = size_t(data[0] % 69) + 1;
    bool failedWhole = false;
    bool failedPieces = false;
    const QStringList whole = readAll(data + 1, size - 1, size, failedWhole);
    const QStringList pieces = readAll(data + 1, size - 1, piece, failedPieces);
    // Raw takes depend on what had arrived, so only pure line streams compare.
    bool raw = false;
    for (const QString& line : whole)
        raw = raw || (ParseNumber(line).value_or(0) > 0);
    if (!raw && !failedWhole && !failedPieces && whole != pieces)
        std::abort();
    return 0;
}
