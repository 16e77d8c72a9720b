#include "FolderPack.h"

#include "FileWriteError.h"
#include "GbkCodec.h"
#include "SafeFileWriter.h"
#include "SystemErrorText.h"
#include "TZarnException.h"
#include "UnpackStaging.h"

#include <QBuffer>
#include <QDir>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>
#include <zlib.h>

namespace {

constexpr char kMagic[] = "zsf";
constexpr quint8 kVersion = 1;
constexpr qint64 kHeaderSize = 9;
constexpr qint64 kPiece = qint64(1) << 18;

std::atomic<qint64> g_maxInflated{kDefaultMaxInflatedBytes};

[[noreturn]] void fail(const QString& what)
{
    throw TZarnException(what);
}

[[noreturn]] void zlibFail(const z_stream& s, int code)
{
    fail(QStringLiteral("zlib: %1").arg(QLatin1String(s.msg ? s.msg : zError(code))));
}

struct Deflater {
    z_stream s{};
    Deflater()
    {
        if (deflateInit(&s, Z_BEST_COMPRESSION) != Z_OK)
            zlibFail(s, Z_MEM_ERROR);
    }
    ~Deflater() { deflateEnd(&s); }
};

struct Inflater {
    z_stream s{};
    Inflater()
    {
        if (inflateInit(&s) != Z_OK)
            zlibFail(s, Z_MEM_ERROR);
    }
    ~Inflater() { inflateEnd(&s); }
};

// Deflates whole files onto the end of a stream, one after another: one
// deflater and one pair of buffers serve them all. A pack holds thousands of
// small files, and a deflater of level 9 with buffers of its own for each
// costs more in allocating and freeing them than in compressing the file.
class FileDeflater {
public:
    // The byte count appended.
    qint64 Deflate(QFile& file, QIODevice& out)
    {
        if (const int rc = deflateReset(&d_.s); rc != Z_OK)
            zlibFail(d_.s, rc);
        qint64 total = 0;
        int flush = Z_NO_FLUSH;
        do {
            const qint64 got = file.read(in_.data(), kPiece);
            if (got < 0)
                fail(QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()));
            flush = file.atEnd() ? Z_FINISH : Z_NO_FLUSH;
            d_.s.next_in = reinterpret_cast<Bytef*>(in_.data());
            d_.s.avail_in = uInt(got);
            do {
                d_.s.next_out = reinterpret_cast<Bytef*>(buffer_.data());
                d_.s.avail_out = uInt(kPiece);
                const int rc = deflate(&d_.s, flush);
                if (rc == Z_STREAM_ERROR)
                    zlibFail(d_.s, rc);
                const qint64 produced = kPiece - d_.s.avail_out;
                if (produced > 0 && out.write(buffer_.constData(), produced) != produced)
                    fail(QStringLiteral("Cannot write: %1").arg(out.errorString()));
                total += produced;
            } while (d_.s.avail_out == 0);
        } while (flush != Z_FINISH);
        return total;
    }

private:
    Deflater d_;
    QByteArray in_{qsizetype(kPiece), Qt::Uninitialized};
    QByteArray buffer_{qsizetype(kPiece), Qt::Uninitialized};
};

// Feeds the inflater's pending input through, writing what it produces to
// `out`; at most `budget` bytes (the budget shrinks by what was written).
// Returns inflate's last result: Z_STREAM_END once the stream is complete.
int inflatePending(Inflater& inf, QByteArray& buffer, QIODevice& out, qint64& budget, qint64 cap)
{
    int rc = Z_OK;
    do {
        inf.s.next_out = reinterpret_cast<Bytef*>(buffer.data());
        inf.s.avail_out = uInt(kPiece);
        rc = inflate(&inf.s, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && inf.s.avail_in == 0))
            zlibFail(inf.s, rc);
        const qint64 produced = kPiece - inf.s.avail_out;
        if (produced > budget)
            throw TFolderPackRefusal(QStringLiteral("解开后超过%1字节的上限").arg(cap));
        budget -= produced;
        if (produced > 0 && out.write(buffer.constData(), produced) != produced)
            fail(QStringLiteral("Cannot write: %1").arg(out.errorString()));
    } while (rc != Z_STREAM_END && inf.s.avail_out == 0);
    return rc;
}

// Inflates complete zlib streams held in memory, one after another: one
// inflater and one buffer serve them all, where a pair each would cost an
// allocation of the buffer's size per entry.
class MemoryInflater {
public:
    // One stream into `out`.
    void Inflate(const char* data, qint64 size, QIODevice& out, qint64& budget)
    {
        if (const int rc = inflateReset(&inf_.s); rc != Z_OK)
            zlibFail(inf_.s, rc);
        const char* next = data;
        qint64 left = size;
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            const uInt chunk = uInt(std::min<qint64>(left, qint64(1) << 30));
            inf_.s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next));
            inf_.s.avail_in = chunk;
            rc = inflatePending(inf_, buffer_, out, budget, g_maxInflated.load());
            const qint64 used = chunk - inf_.s.avail_in;
            next += used;
            left -= used;
            if (rc != Z_STREAM_END && left == 0)
                fail(QStringLiteral("zlib: unexpected end of compressed data"));
        }
    }

private:
    Inflater inf_;
    QByteArray buffer_{qsizetype(kPiece), Qt::Uninitialized};
};

struct PackEntry {
    QString path;  // components joined by "/"
    qint64 size = 0;
};

// Why a name cannot stand as one component of a pack path; empty when it
// can. Readers on the platform the packs come from resolve such names to
// other files or refuse them: a ":" names a drive ("C:") or a stream of a
// file ("x.txt:s" is "x.txt"), and trailing dots and blanks are dropped, so
// "..", "..." and ". " all name the folder above or this one.
QString componentProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("名称为空");
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter() && name.at(0).unicode() < 0x80)
        return QStringLiteral("名称指向一个磁盘");
    if (name.contains(QLatin1Char(':')))
        return QStringLiteral("名称含有“:”");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("路径指向文件夹之外");
    if (std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(' '); }))
        return QStringLiteral("名称只由点和空格组成");
    for (const QChar c : name) {
        // NUL, and the stand-ins of bytes that are not GBK.
        if (c.unicode() == 0 || (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF))
            return QStringLiteral("名称不是GBK文字");
    }
    return QString();
}

std::vector<PackEntry> parseList(const QByteArray& listBytes)
{
    const QString text = gbk::Decode(listBytes);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    std::vector<PackEntry> entries;
    entries.reserve(size_t(lines.size()));
    for (const QString& line : lines) {
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        if (bar < 0)
            fail(QStringLiteral("A pack list line without a size: %1").arg(line));
        // Decimal digits only, as the writers put them: a sign or blanks
        // are read differently by the pack's other readers.
        const QString sizeText = line.mid(bar + 1);
        const bool digits = !sizeText.isEmpty() && sizeText.size() <= 10 &&
                            std::all_of(sizeText.cbegin(), sizeText.cend(), [](QChar c) {
                                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                            });
        const qint64 size = digits ? sizeText.toLongLong() : -1;
        if (size < 0 || size > std::numeric_limits<qint32>::max())
            fail(QStringLiteral("A pack list line with a bad size: %1").arg(line));
        // Writers elsewhere leave a leading separator, doubled separators
        // or "." components; such a path names the same file below the
        // folder, as the file system of those writers reads it.
        QString path = line.left(bar);
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        QStringList parts = path.split(QLatin1Char('/'));
        parts.removeIf([](const QString& part) { return part.isEmpty() || part == QLatin1String("."); });
        // A sound list may name such a path ("\\", "./."): refused for it,
        // not taken for damage.
        if (parts.isEmpty())
            throw TFolderPackRefusal(QStringLiteral("含有不指向任何文件的路径“%1”")
                                         .arg(QDir::toNativeSeparators(line.left(bar))));
        for (const QString& part : parts) {
            if (const QString problem = componentProblem(part); !problem.isEmpty()) {
                const QString name = QDir::toNativeSeparators(line.left(bar));
                throw TFolderPackNameError(name, QStringLiteral("含有不能使用的名称“%1”（%2）").arg(name, problem));
            }
        }
        // Packing skips such folders; one unpacked would stay in the folder
        // and be taken for a killed unpack's by the next one.
        if (std::any_of(parts.cbegin(), parts.cend() - 1, UnpackStaging::IsStagingName))
            throw TFolderPackRefusal(QStringLiteral("含有位于解包自用文件夹名下的文件“%1”")
                                         .arg(QDir::toNativeSeparators(line.left(bar))));
        entries.push_back({parts.join(QLatin1Char('/')), size});
    }
    return entries;
}

QString withoutTrailingSeparator(QString folder)
{
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    return folder;
}

// The folder's files, depth first; symbolic links and special files skipped.
void collectPackFiles(const QString& folder, const QString& relative, QStringList& files)
{
    const QFileInfoList list =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                   QDir::Name);
    for (const QFileInfo& info : list) {
        if (info.isSymLink())
            continue;
        const QString name = info.fileName();
        const QString rel = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        if (!info.isDir() && !info.isFile())
            continue;
        // An unpack's own work, or what a killed one left.
        if (info.isDir() && UnpackStaging::IsStagingName(name))
            continue;
        // Folder names stand in the list as much as file names.
        QString problem = componentProblem(name);
        if (name.contains(QLatin1Char('|')) || name.contains(QLatin1Char('\\')) ||
            name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')))
            problem = QStringLiteral("名称含有“|”、“\\”或换行");
        else if (!gbk::CanEncode(name))
            problem = QStringLiteral("名称含有GBK不能表示的文字");
        if (!problem.isEmpty()) {
            const QString path = QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
            throw TFolderPackNameError(rel, QStringLiteral("文件“%1”的名称不能打包（%2）").arg(path, problem));
        }
        if (info.isDir())
            collectPackFiles(info.filePath(), rel, files);
        else
            files << rel;
    }
}

// `checked`: the folders found plain so far, not looked at again.
void checkNoLinkOnPath(const QString& folder, const QString& relative, QSet<QString>& checked)
{
    const QStringList parts = relative.split(QLatin1Char('/'));
    QString path = folder;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += QLatin1Char('/') + parts.at(i);
        if (checked.contains(path))
            continue;
        checked.insert(path);
        const QFileInfo info(path);
        if (info.isSymLink() || (info.exists() && !info.isDir()))
            fail(QStringLiteral("Cannot create the folder %1").arg(path));
    }
    const QFileInfo target(folder + QLatin1Char('/') + relative);
    if (target.isDir() && !target.isSymLink())
        fail(QStringLiteral("Cannot replace the folder %1").arg(target.filePath()));
}

} // namespace

TFolderPackWriteError::TFolderPackWriteError(const QString& folder, int error, const QString& message,
                                             const QString& path)
    : TZarnException(message), folder_(folder), path_(path), error_(error)
{
}

QString TFolderPackWriteError::Reason() const
{
    // The lock another unpack into the folder holds, not a file in use.
    if (error_ == EBUSY)
        return QStringLiteral("另一个解包正在写入该文件夹，请等它结束后再试");
    const QString reason = SystemErrorText(error_);
    const bool refusedName = error_ == ENAMETOOLONG || error_ == EILSEQ || error_ == EINVAL;
    if (!refusedName || path_.isEmpty())
        return reason;
    // The name as the pack holds it: the folder is named beside it.
    const QString name = path_.startsWith(folder_ + QLatin1Char('/')) ? path_.mid(folder_.size() + 1) : path_;
    return QStringLiteral("%1：“%2”").arg(reason, QDir::toNativeSeparators(name));
}

bool TFolderPackWriteError::DiskFull() const
{
    return error_ == ENOSPC || error_ == EDQUOT;
}

QString UnpackWriteProblem(const TFolderPackWriteError& error)
{
    const QString folder = QDir::toNativeSeparators(error.Folder());
    return error.DiskFull() ? QStringLiteral("临时文件夹“%1”所在的磁盘已满，无法解开数据文件！").arg(folder)
                            : QStringLiteral("无法在临时文件夹“%1”中解开数据文件：%2").arg(folder, error.Reason());
}

qint64 FolderPackMaxInflatedBytes()
{
    return g_maxInflated.load();
}

void SetFolderPackMaxInflatedBytes(qint64 bytes)
{
    g_maxInflated.store(bytes > 0 ? bytes : kDefaultMaxInflatedBytes);
}

QString TextBeforeSeparator(const QString& text, const QString& separator)
{
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? QString() : text.left(at);
}

QString TextAfterSeparator(const QString& text, const QString& separator)
{
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? QString() : text.mid(at + separator.size());
}

qint64 PackFileToStream(const QString& file, QIODevice* stream)
{
    if (!stream || !QFileInfo(file).isFile())
        return -1;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open %1: %2").arg(file, in.errorString()));
    return FileDeflater().Deflate(in, *stream);
}

qint64 UnpackStreamToFile(const QString& file, QIODevice* stream, qint64 maxBytes)
{
    if (!stream)
        return -1;
    QDir().mkpath(QFileInfo(file).absolutePath());
    SafeFileWriter out(file);
    if (!out.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Cannot create %1: %2").arg(file, out.errorString()));
    Inflater inf;
    QByteArray in(qsizetype(kPiece), Qt::Uninitialized);
    QByteArray buffer(qsizetype(kPiece), Qt::Uninitialized);
    qint64 budget = maxBytes;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        const qint64 got = stream->read(in.data(), kPiece);
        if (got <= 0)
            fail(QStringLiteral("zlib: unexpected end of compressed data"));
        inf.s.next_in = reinterpret_cast<Bytef*>(in.data());
        inf.s.avail_in = uInt(got);
        rc = inflatePending(inf, buffer, out, budget, maxBytes);
        // Leave the stream just behind the compressed data.
        if (rc == Z_STREAM_END && inf.s.avail_in > 0 && !stream->isSequential())
            stream->seek(stream->pos() - inf.s.avail_in);
    }
    const qint64 written = maxBytes - budget;
    if (!out.commit())
        fail(QStringLiteral("Cannot write %1: %2").arg(file, out.errorString()));
    return written;
}

int PackFolder(const QString& folder, const QString& packFile)
{
    const QString root = withoutTrailingSeparator(folder);
    const QFileInfo rootInfo(root);
    if (!rootInfo.isDir())
        return 0;
    QStringList files;
    collectPackFiles(root, QString(), files);

    QByteArray list;
    QByteArray data;
    {
        QBuffer sink(&data);
        sink.open(QIODevice::WriteOnly);
        FileDeflater deflater;
        for (const QString& rel : files) {
            QFile in(root + QLatin1Char('/') + rel);
            if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                fail(QStringLiteral("Cannot open %1: %2").arg(in.fileName(), in.errorString()));
            const qint64 size = deflater.Deflate(in, sink);
            if (size > std::numeric_limits<qint32>::max())
                fail(QStringLiteral("%1 does not fit in a pack").arg(rel));
            QString line = rel;
            line.replace(QLatin1Char('/'), QLatin1Char('\\'));
            list += gbk::Encode(line) + '|' + QByteArray::number(size) + "\r\n";
        }
    }
    if (list.size() > std::numeric_limits<qint32>::max())
        fail(QStringLiteral("The file list of %1 does not fit in a pack").arg(root));

    SafeFileWriter out(packFile);
    if (!out.open(QIODevice::WriteOnly))
        throw TFileWriteError(packFile, out.errorString());
    char header[kHeaderSize];
    header[0] = 3;
    std::memcpy(header + 1, kMagic, 3);
    header[4] = char(kVersion);
    qToLittleEndian<qint32>(qint32(list.size()), header + 5);
    if (out.write(header, kHeaderSize) != kHeaderSize || out.write(list) != list.size() ||
        out.write(data) != data.size() || !out.commit())
        throw TFileWriteError(packFile, out.errorString());
    return int(files.size());
}

int UnpackFolder(const QString& folder, const QString& packFile, QStringList* keptChanges)
{
    const QString root = withoutTrailingSeparator(folder);
    QFile in(packFile);
    if (!QFileInfo(packFile).isFile() || in.size() < 5)
        return 0;
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open %1: %2").arg(packFile, in.errorString()));
    const QByteArray head = in.read(5);
    if (head.size() != 5)
        fail(QStringLiteral("Cannot read %1").arg(packFile));
    if (quint8(head.at(4)) != kVersion)
        return -2;
    if (head.at(0) != 3 || head.mid(1, 3) != QByteArrayView(kMagic, 3))
        return -1;
    char lengthBytes[4];
    if (in.read(lengthBytes, 4) != 4)
        fail(QStringLiteral("%1 is cut short").arg(packFile));
    const qint32 listLength = qFromLittleEndian<qint32>(lengthBytes);
    const qint64 fileSize = in.size();
    if (listLength < 0 || listLength > fileSize - kHeaderSize)
        fail(QStringLiteral("%1 is cut short").arg(packFile));
    if (listLength == 0)
        return 0;
    const std::vector<PackEntry> entries = parseList(in.read(listLength));
    qint64 dataBytes = 0;
    QSet<QString> files;
    QSet<QString> folders;
    for (const PackEntry& e : entries) {
        dataBytes += e.size;
        files.insert(e.path);
        for (qsizetype at = e.path.indexOf(QLatin1Char('/')); at >= 0; at = e.path.indexOf(QLatin1Char('/'), at + 1))
            folders.insert(e.path.left(at));
    }
    for (const QString& f : folders) {
        if (files.contains(f))
            throw TFolderPackRefusal(
                QStringLiteral("把“%1”同时用作文件名和文件夹名").arg(QDir::toNativeSeparators(f)));
    }
    if (dataBytes > fileSize - kHeaderSize - listLength)
        fail(QStringLiteral("%1 is cut short").arg(packFile));
    if (entries.empty())
        return 0;

    // Everything is inflated inside the folder first and moved in only when
    // the whole pack was read and every name was accepted, so a damaged pack,
    // a full disk or a name the file system refuses leave the folder as it
    // was.
    UnpackStaging staging(root);
    if (keptChanges)
        *keptChanges = staging.keptChanges();
    if (!staging.isValid())
        throw TFolderPackWriteError(root, staging.error(), QStringLiteral("Cannot create a folder in %1").arg(root));
    // One sync for all entries: a sync each would cost a disk round trip per
    // file, and a pack may hold thousands.
    FileSystemSync sync(root);
    qint64 budget = g_maxInflated.load();
    QByteArray compressed;
    MemoryInflater inflater;
    for (const PackEntry& e : entries) {
        compressed.resize(qsizetype(e.size));
        if (in.read(compressed.data(), e.size) != e.size)
            fail(QStringLiteral("%1 is cut short").arg(packFile));
        StagedFileWriter out(staging.Stage(e.path));
        const auto writeFailed = [&root, &out, &e] {
            const QString path = root + QLatin1Char('/') + e.path;
            throw TFolderPackWriteError(root, out.error(),
                                        QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()), path);
        };
        if (!out.create())
            writeFailed();
        try {
            inflater.Inflate(compressed.constData(), e.size, out, budget);
        } catch (const TZarnException&) {
            // The write rather than the data failed.
            if (out.error() != 0)
                writeFailed();
            throw;
        }
        if (!out.commit())
            writeFailed();
    }
    // The sync guards the files the entries replace: renamed over them
    // before their data reached the disk, a power cut could leave neither.
    // Where nothing is replaced (a new or emptied folder, as every work
    // folder is) there is nothing to lose, and the sync's wait is spared.
    if (QString why; staging.ReplacesAny() && !sync.Sync(&why))
        throw TFolderPackWriteError(root, sync.Error(), QStringLiteral("Cannot write into %1: %2").arg(root, why));
    QSet<QString> checked;
    for (const PackEntry& e : entries)
        checkNoLinkOnPath(root, e.path, checked);
    staging.MoveIn();
    staging.Commit();
    return int(entries.size());
}

bool DeleteFolder(const QString& folder)
{
    const QString root = withoutTrailingSeparator(folder);
    const QFileInfo info(root);
    if (info.isSymLink())
        return QFile::remove(root);
    if (!info.exists())
        return false;
    // removeRecursively removes links without following them.
    return QDir(root).removeRecursively();
}
