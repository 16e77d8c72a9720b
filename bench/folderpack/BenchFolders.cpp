/*
 * Generates the input folders for the folder-pack benchmarks from a seeded random generator.
 * MakeBenchFolder draws a size for each file, has recordText or noise fill that many bytes from
 * the same generator, and hands them to writeFile. Every draw moves the shared sequence on, so
 * adding or reordering one changes each file after it.
 */
#include "BenchFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdio>

namespace {

// Table dump text that compresses.
QByteArray recordText(QRandomGenerator& random, qint64 size)
{
    // A row is at most about 55 bytes, so the 80 spare bytes hold the overshoot of the last one
    // without a reallocation; truncate may then cut that row anywhere.
    QByteArray bytes;
    bytes.reserve(size + 80);
    while (bytes.size() < size)
        bytes += "<ROW KMDM=\"" + QByteArray::number(random.bounded(100000)) + "\" KMMC=\"科目" +
                 QByteArray::number(random.bounded(1000)) + "\" QMJF=\"" +
                 QByteArray::number(random.generateDouble() * 1e6, 'f', 2) + "\"/>\n";
    bytes.truncate(size);
    return bytes;
}

// Encrypted pages that do not.
QByteArray noise(QRandomGenerator& random, qint64 size)
{
    // fillRange writes whole 32-bit words, so the size is rounded up first: 5 bytes become 8, two
    // words are filled, and the last 3 bytes are cut off.
    QByteArray bytes((size + 3) / 4 * 4, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    bytes.truncate(size);
    return bytes;
}

void writeFile(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
}

} // namespace

// Folders as working-paper packages carry them: half the files compress,
// half do not.
void MakeBenchFolder(BenchFolderKind kind, const QString& path)
{
    QRandomGenerator random(11);
    if (kind == LargeFiles) {
        qint64 written = 0;
        // Stops once the total reaches the goal, so the folder exceeds it by less than one file.
        for (int n = 0; written < kLargeFolderSize; ++n) {
            const bool text = n % 2 == 0;
            const qint64 size = qint64(32 << 10) + random.bounded(4 << 20);
            // For n = 13 this is /acct5/2008/item13.db. The arguments fill the literal before it
            // is joined to path, so a percent sign in path stays as it is.
            writeFile(path + QStringLiteral("/acct%1/%2/item%3.%4")
                                 .arg(n % 8)
                                 .arg(2005 + n % 5)
                                 .arg(n)
                                 .arg(text ? QStringLiteral("xml") : QStringLiteral("db")),
                      text ? recordText(random, size) : noise(random, size));
            written += size;
        }
        return;
    }
    for (int n = 0; n < kSmallFileCount; ++n) {
        const bool text = n % 2 == 0;
        // bounded leaves out its limit, hence the + 1: sizes run from 1024 to 4096 inclusive.
        const qint64 size = 1024 + random.bounded(3 * 1024 + 1);
        writeFile(path + QStringLiteral("/acct%1/%2/form%3/cell%4.%5")
                             .arg(n % 10)
                             .arg(2005 + n % 5)
                             .arg(n % 7)
                             .arg(n)
                             .arg(text ? QStringLiteral("xml") : QStringLiteral("dat")),
                  text ? recordText(random, size) : noise(random, size));
    }
}
