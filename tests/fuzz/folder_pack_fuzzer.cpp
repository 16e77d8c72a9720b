// Unpacking a folder pack from outside: any bytes end in a result or a
// TZarnException, never a crash. The pack is unpacked into a folder that
// already holds files, and then another pack into the same folder, whose
// unpack first clears whatever the first may have left there: nothing
// outside that folder is made, changed or removed by either, and an unpack
// that fails leaves the folder as it was.
#include "FolderPack.h"
#include "TZarnException.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each entry below `root` (links not followed) by relative path: its kind
// and, for a file, its size, modification time, inode and content; for a
// link, where it points. Entries below `except` (relative) are left out.
std::map<QString, QByteArray> snapshot(const QString& root, const QString& except = QString())
{
    std::map<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (!except.isEmpty() && relative.startsWith(except + QLatin1Char('/')))
            continue;
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        QByteArray& seen = entries[relative];
        if (::lstat(native.constData(), &st) != 0) {
            seen = "gone";
        } else if (S_ISDIR(st.st_mode)) {
            seen = "folder";
        } else if (S_ISLNK(st.st_mode)) {
            char to[4096];
            const ssize_t n = ::readlink(native.constData(), to, sizeof to);
            seen = "link " + QByteArray(to, n > 0 ? qsizetype(n) : 0);
        } else {
            QFile file(path);
            seen = "file " + QByteArray::number(qint64(st.st_size)) + ' ' +
                   QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
                   QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ' ' + QByteArray::number(quint64(st.st_ino)) +
                   ' ' + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
        }
    }
    return entries;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

// The second pack: one file that replaces one of the folder's, and one new.
QByteArray secondPack()
{
    const QByteArray files[][2] = {{"own.txt", "second"}, {"sub\\two.txt", "two"}};
    QByteArray list;
    QByteArray data;
    for (const auto& [name, content] : files) {
        const QByteArray z = qCompress(content, 9).mid(4);
        list += name + '|' + QByteArray::number(z.size()) + "\r\n";
        data += z;
    }
    char length[4];
    qToLittleEndian<qint32>(qint32(list.size()), length);
    return QByteArray("\x03zsf\x01", 5) + QByteArray(length, 4) + list + data;
}

// An unpack that replaces files syncs their file system first: on a memory
// file system that costs nothing, on the disk every run would write back
// whatever the whole machine has pending.
QString scratchFolder()
{
    static const QString folder = [] {
        const QString memory = QStringLiteral("/dev/shm");
        return QFileInfo(memory).isDir() && QFileInfo(memory).isWritable() ? memory : QDir::tempPath();
    }();
    return folder;
}

int unpack(const QString& target, const QString& pack)
{
    try {
        return UnpackFolder(target, pack);
    } catch (const TZarnException&) {
        return 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QByteArray second = [] {
        SetFolderPackMaxInflatedBytes(qint64(64) << 20);
        return secondPack();
    }();
    // root/outside/secret.txt, root/work/beside.txt, the folder root/work/out
    // with files of its own and a link leading out of it, and the packs.
    QTemporaryDir root(scratchFolder() + QStringLiteral("/folder-pack-XXXXXX"));
    const QString target = root.filePath(QStringLiteral("work/out"));
    writeFile(root.filePath(QStringLiteral("outside/secret.txt")), "secret");
    writeFile(root.filePath(QStringLiteral("work/beside.txt")), "beside");
    writeFile(target + QStringLiteral("/own.txt"), "own");
    writeFile(target + QStringLiteral("/sub/own.txt"), "own");
    if (::symlink("../../outside", QFile::encodeName(target + QStringLiteral("/link")).constData()) != 0)
        std::abort();
    const QString pack = root.filePath(QStringLiteral("p.zip"));
    const QString secondFile = root.filePath(QStringLiteral("q.zip"));
    writeFile(pack, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    writeFile(secondFile, second);

    const QString except = QStringLiteral("work/out");
    const std::map<QString, QByteArray> outside = snapshot(root.path(), except);
    for (const QString& file : {pack, secondFile}) {
        const std::map<QString, QByteArray> folder = snapshot(target);
        if (unpack(target, file) <= 0 && snapshot(target) != folder)
            std::abort();
        if (snapshot(root.path(), except) != outside)
            std::abort();
    }
    return 0;
}
