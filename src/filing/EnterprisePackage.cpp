#include "EnterprisePackage.h"

#include "TZarnException.h"
#include "TableDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <zip.h>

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
            fail(file_.errorString());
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
            fail(file_.errorString());
    }
    void Keep()
    {
        file_.close();
        if (file_.error() != QFileDevice::NoError)
            fail(file_.errorString());
        if (!file_.rename(target_))
            fail(file_.errorString());
        kept_ = true;
    }

private:
    QString target_;
    QFile file_;
    bool kept_ = false;
};

} // namespace

void EnterprisePackage::Extract(const QString& packagePath, const QString& password, const QString& folder,
                                qint64 maxSize)
{
    if (!QDir().mkpath(folder))
        throw TZarnException(QStringLiteral("Cannot create %1").arg(folder));
    removeDatabase(folder);

    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(
        zip_open(QFile::encodeName(packagePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString reason = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        fail(reason);
    }
    if (zip_set_default_password(archive.get(), password.toUtf8().constData()) < 0)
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

    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), zip_uint64_t(index), 0));
    if (!entry)
        fail(QString::fromLocal8Bit(zip_strerror(archive.get())));
    const QString target = tabledb::Database::filePathIn(folder);
    // The unpacked file is scratch that the next preview replaces, so it is
    // not flushed to disk; it appears under its name only when complete.
    PartFile file(target);
    QByteArray buffer(qsizetype(kChunk), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        // A wrong password or a damaged member fails here: the checksum is
        // compared when the member's end is read, before the file is kept.
        const zip_int64_t read = zip_fread(entry.get(), buffer.data(), kChunk);
        if (read < 0)
            fail(QString::fromLocal8Bit(zip_file_strerror(entry.get())));
        if (read == 0)
            break;
        total += read;
        // The stated size is not trusted: the count of bytes read is.
        if (total > maxSize)
            fail(QStringLiteral("数据文件过大"));
        file.Write(buffer.constData(), read);
    }
    file.Keep();
}
