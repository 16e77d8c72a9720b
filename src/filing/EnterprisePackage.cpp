#include "EnterprisePackage.h"

#include "FileWriteError.h"
#include "SystemErrorText.h"
#include "TZarnException.h"
#include "TableDatabase.h"
#include "TraditionalZipCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <zip.h>
#include <zlib.h>

namespace {

constexpr zip_uint64_t kChunk = 1 << 18;

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

[[noreturn]] void fail(const QString& reason)
{
    throw TZarnException(QStringLiteral("读取导入文件数据出错: %1").arg(reason));
}

// The unpacked file could not be written: the disk's fault, not the
// package's, and said as such. A write the disk took only in part sets no
// error of Qt's own; the system's reason is then `error` (errno).
[[noreturn]] void failWriting(const QFile& file, int error)
{
    const QString reason = file.errorString();
    throw TFileWriteError(file.fileName(),
                          SystemErrorCode(reason) != 0 || error == 0 ? reason : SystemErrorText(error));
}

QString zipMessage(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString message = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return message;
}

constexpr const char kPartSuffix[] = ".part";

void removeDatabase(const QString& folder)
{
    const QString file = tabledb::Database::filePathIn(folder);
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal"),
                                  QString::fromLatin1(kPartSuffix)})
        QFile::remove(file + suffix);
}

// The database being unpacked, written beside its name and renamed to it
// when complete; removed when unpacking fails.
class PartFile {
public:
    explicit PartFile(QString target) : target_(std::move(target)), file_(target_ + QLatin1String(kPartSuffix))
    {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            failWriting(file_, errno);
    }
    ~PartFile()
    {
        if (!kept_)
            file_.remove();
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    void Write(const char* data, qint64 size)
    {
        if (file_.write(data, size) != size)
            failWriting(file_, errno);
    }
    void Keep()
    {
        file_.close();
        if (file_.error() != QFileDevice::NoError)
            failWriting(file_, errno);
        if (!file_.rename(target_))
            failWriting(file_, errno);
        kept_ = true;
    }

private:
    QString target_;
    QFile file_;
    bool kept_ = false;
};

// Where a member's bytes go: the file, with their count held to the cap and
// their checksum kept.
class Output {
public:
    Output(PartFile& file, qint64 maxSize) : file_(file), maxSize_(maxSize) {}

    void Put(const char* data, qint64 size)
    {
        total_ += size;
        // The stated size is not trusted: the count of bytes written is.
        if (total_ > maxSize_)
            fail(QStringLiteral("数据文件过大"));
        crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(data), uInt(size));
        file_.Write(data, size);
    }
    qint64 Total() const { return total_; }
    uLong Crc() const { return crc_; }

private:
    PartFile& file_;
    qint64 maxSize_;
    qint64 total_ = 0;
    uLong crc_ = crc32(0L, Z_NULL, 0);
};

// Reads an open member to its end, or up to `limit` bytes, handing each
// chunk to `consume`.
template <typename Consume>
void readEntry(zip_file_t* entry, Consume consume, zip_uint64_t limit = ~zip_uint64_t(0))
{
    QByteArray buffer(qsizetype(kChunk), Qt::Uninitialized);
    while (limit > 0) {
        const zip_int64_t read = zip_fread(entry, buffer.data(), std::min(kChunk, limit));
        if (read < 0)
            fail(QString::fromLocal8Bit(zip_file_strerror(entry)));
        if (read == 0)
            return;
        limit -= zip_uint64_t(read);
        consume(buffer.data(), read);
    }
}

// A raw deflate stream being inflated.
class Inflater {
public:
    Inflater()
    {
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK)
            fail(zipMessage(ZIP_ER_MEMORY));
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    void Feed(char* data, zip_int64_t size, Output& out)
    {
        if (ended_)
            return;
        stream_.next_in = reinterpret_cast<Bytef*>(data);
        stream_.avail_in = uInt(size);
        do {
            stream_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
            stream_.avail_out = uInt(buffer_.size());
            const int rc = inflate(&stream_, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                fail(zipMessage(ZIP_ER_COMPRESSED_DATA));
            out.Put(buffer_.constData(), qint64(buffer_.size()) - stream_.avail_out);
            if (rc == Z_STREAM_END) {
                ended_ = true;
                return;
            }
        } while (stream_.avail_out == 0);
    }
    bool Ended() const { return ended_; }

private:
    z_stream stream_ = {};
    QByteArray buffer_{qsizetype(kChunk), Qt::Uninitialized};
    bool ended_ = false;
};

// Unpacks a member under the traditional cipher, stored or deflated, by
// decrypting its raw bytes here, and checks its checksum. False, with
// nothing written, when the member is not such: libzip then unpacks it, or
// says why it cannot.
bool extractTraditional(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat, const QByteArray& password,
                        Output& out)
{
    constexpr zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_MTIME |
                                    ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    constexpr int headerSize = TraditionalZipCipher::kHeaderSize;
    if ((stat.valid & needed) != needed || stat.encryption_method != ZIP_EM_TRAD_PKWARE ||
        (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) || stat.comp_size < headerSize)
        return false;
    std::unique_ptr<zip_file_t, EntryCloser> raw(zip_fopen_index(archive, index, ZIP_FL_ENCRYPTED));
    if (!raw)
        return false;
    char header[headerSize];
    if (zip_fread(raw.get(), header, headerSize) != headerSize)
        return false;
    TraditionalZipCipher cipher(password);
    // A header that does not fit is a wrong password, told here: libzip's
    // own decrypting open would say the same but leaks its layers doing so.
    if (!cipher.DecryptHeader(header, stat.crc, stat.mtime))
        fail(zipMessage(ZIP_ER_WRONGPASSWD));

    // The raw bytes are read up to the member's stated end and no further:
    // at the end libzip would compare a stored member's checksum with the
    // bytes still encrypted.
    const zip_uint64_t length = stat.comp_size - headerSize;
    if (stat.comp_method == ZIP_CM_STORE) {
        readEntry(
            raw.get(),
            [&](char* data, zip_int64_t size) {
                cipher.Decrypt(data, size);
                out.Put(data, size);
            },
            length);
    } else {
        Inflater inflater;
        readEntry(
            raw.get(),
            [&](char* data, zip_int64_t size) {
                cipher.Decrypt(data, size);
                inflater.Feed(data, size, out);
            },
            length);
        if (!inflater.Ended())
            fail(zipMessage(ZIP_ER_COMPRESSED_DATA));
    }
    if (zip_uint64_t(out.Total()) != stat.size || out.Crc() != stat.crc)
        fail(zipMessage(ZIP_ER_CRC));
    return true;
}

} // namespace

void EnterprisePackage::Extract(const QString& packagePath, const QString& password, const QString& folder,
                                qint64 maxSize)
{
    if (!QDir().mkpath(folder)) {
        const int error = errno;
        throw TFileWriteError(QStringLiteral("无法创建文件夹“%1”：%2"), folder, SystemErrorText(error));
    }
    removeDatabase(folder);

    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(
        zip_open(QFile::encodeName(packagePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive)
        fail(zipMessage(code));
    const QByteArray secret = password.toUtf8();
    if (zip_set_default_password(archive.get(), secret.constData()) < 0)
        fail(QString::fromLocal8Bit(zip_strerror(archive.get())));

    // The database is found by its base name at the root; a member with a
    // folder in its name never matches, whatever the folder says.
    const QByteArray wanted = QByteArray(tabledb::Database::kFileName);
    const zip_int64_t index = zip_name_locate(archive.get(), wanted.constData(), 0);
    if (index < 0)
        fail(QStringLiteral("没有找到帐套数据"));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), zip_uint64_t(index), 0, &stat) < 0)
        fail(QString::fromLocal8Bit(zip_strerror(archive.get())));
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(maxSize))
        fail(QStringLiteral("数据文件过大"));

    const QString target = tabledb::Database::filePathIn(folder);
    // The unpacked file is scratch that the next preview replaces, so it is
    // not flushed to disk; it appears under its name only when complete.
    PartFile file(target);
    Output out(file, maxSize);
    if (!extractTraditional(archive.get(), zip_uint64_t(index), stat, secret, out)) {
        std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), zip_uint64_t(index), 0));
        if (!entry)
            fail(QString::fromLocal8Bit(zip_strerror(archive.get())));
        // A wrong password or a damaged member fails here: libzip compares
        // the checksum when the member's end is read, before the file is kept.
        readEntry(entry.get(), [&](char* data, zip_int64_t size) { out.Put(data, size); });
    }
    file.Keep();
}
