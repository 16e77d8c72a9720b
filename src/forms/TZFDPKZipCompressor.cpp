/*
 * Writes and reads zip archives in memory through libzip. Pack and PackPair share buildArchive,
 * which lets libzip write into a growable buffer and then copies that out; Unpack and EntryNames
 * share openArchive and must discard the handle on every way out. Names are GBK bytes in both
 * directions. Failures become TZarnException, and the helpers that throw also release the libzip
 * object they are given.
 */
#include "TZFDPKZipCompressor.h"

#include "GbkCodec.h"
#include "TZarnException.h"

#include <vector>
#include <zip.h>

namespace {

// Borrows the payload: the bytes must stay alive and unchanged until zip_close has run, because
// libzip reads them only then.
struct Entry {
    const QByteArray* data;
    QString name;
};

[[noreturn]] void fail(const QString& what, zip_error_t* error)
{
    // The text belongs to the error object, so it is copied before zip_error_fini frees it.
    const QString reason = QString::fromLocal8Bit(zip_error_strerror(error));
    zip_error_fini(error);
    throw TZarnException(QStringLiteral("%1: %2").arg(what, reason));
}

[[noreturn]] void failArchive(const QString& what, zip_t* archive)
{
    // The message is owned by the archive and must be copied before zip_discard; discarding also
    // drops the sources already added.
    const QString reason = QString::fromLocal8Bit(zip_strerror(archive));
    zip_discard(archive);
    throw TZarnException(QStringLiteral("%1: %2").arg(what, reason));
}

QByteArray readSource(zip_source_t* source)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_open(source) < 0 || zip_source_stat(source, &stat) < 0)
        throw TZarnException(QStringLiteral("Cannot read the built zip archive"));
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(source, bytes.data(), stat.size);
    zip_source_close(source);
    // A short read counts as failure, since the rest of the uninitialized buffer would otherwise
    // be returned as archive data.
    if (read < 0 || zip_uint64_t(read) != stat.size)
        throw TZarnException(QStringLiteral("Cannot read the built zip archive"));
    return bytes;
}

// `store` chooses method 0 for every entry; otherwise libzip's default
// method deflates and falls back to storing an entry that would grow.
QByteArray buildArchive(const std::vector<Entry>& entries, bool store)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        fail(QStringLiteral("Cannot create a zip archive"), &error);
    // On success the archive takes over the buffer reference; on failure it stays with the caller,
    // hence the explicit free below.
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer);
        fail(QStringLiteral("Cannot create a zip archive"), &error);
    }
    zip_error_fini(&error);
    // Keeps the buffer alive past zip_close, which writes the archive into it.
    zip_source_keep(buffer);
    // Releases the extra reference on every exit, including the exceptions thrown inside the loop.
    struct BufferRef {
        zip_source_t* source;
        ~BufferRef() { zip_source_free(source); }
    } bufferRef{buffer};

    for (const Entry& entry : entries) {
        zip_source_t* data = zip_source_buffer(archive, entry.data->constData(), zip_uint64_t(entry.data->size()), 0);
        if (!data)
            failArchive(QStringLiteral("Cannot add %1 to a zip archive").arg(entry.name), archive);
        const QByteArray name = gbk::Encode(entry.name);
        // CP437 makes libzip keep the name's bytes as they are, without the
        // UTF-8 flag it would set for names it guesses to be UTF-8.
        const zip_int64_t index = zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_CP437);
        // zip_file_add owns the data source only when it succeeds, so a failed call leaves it to
        // be freed here. After success, discarding the archive frees it.
        if (index < 0) {
            zip_source_free(data);
            failArchive(QStringLiteral("Cannot add %1 to a zip archive").arg(entry.name), archive);
        }
        if (zip_set_file_compression(archive, zip_uint64_t(index), store ? ZIP_CM_STORE : ZIP_CM_DEFAULT, 0) < 0)
            failArchive(QStringLiteral("Cannot set the compression of %1").arg(entry.name), archive);
    }
    // Compression and writing happen here. A failed zip_close leaves the archive open, so
    // failArchive must still discard it.
    if (zip_close(archive) < 0)
        failArchive(QStringLiteral("Cannot write a zip archive"), archive);
    return readSource(buffer);
}

// Opens the archive held in `packed` for reading; the caller discards it.
zip_t* openArchive(const QByteArray& packed)
{
    zip_error_t error;
    zip_error_init(&error);
    // The source refers to the bytes of `packed` without copying them, so `packed` must outlive
    // the returned archive.
    zip_source_t* source = zip_source_buffer_create(packed.constData(), zip_uint64_t(packed.size()), 0, &error);
    if (!source)
        fail(QStringLiteral("Cannot open the zip archive"), &error);
    // ZIP_CHECKCONS adds stricter consistency checks, so an archive whose headers disagree is
    // refused on opening.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        zip_source_free(source);
        fail(QStringLiteral("Not a valid zip archive"), &error);
    }
    zip_error_fini(&error);
    return archive;
}

} // namespace

QByteArray TZFDPKZipCompressor::Pack(const QByteArray& source, const QString& entryName) const
{
    return buildArchive({{&source, entryName}}, false);
}

QByteArray TZFDPKZipCompressor::PackPair(const QByteArray& first, const QByteArray& second, const QString& firstName,
                                         const QString& secondName) const
{
    return buildArchive({{&first, firstName}, {&second, secondName}}, true);
}

QByteArray TZFDPKZipCompressor::Unpack(const QByteArray& packed, const QString& entryName) const
{
    zip_t* archive = openArchive(packed);
    const QByteArray name = gbk::Encode(entryName);
    // The raw comparison matches stored bytes exactly, including case, so the name must be encoded
    // as buildArchive encoded it.
    const zip_int64_t index = zip_name_locate(archive, name.constData(), ZIP_FL_ENC_RAW);
    if (index < 0)
        failArchive(QStringLiteral("The zip archive has no entry %1").arg(entryName), archive);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE))
        failArchive(QStringLiteral("Cannot read the entry %1").arg(entryName), archive);
    // The declared size is checked before it is used for the allocation; an entry of exactly
    // kMaxEntrySize still passes.
    if (stat.size > zip_uint64_t(kMaxEntrySize))
        failArchive(QStringLiteral("The entry %1 is too large (%2 bytes)").arg(entryName).arg(stat.size), archive);
    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file)
        failArchive(QStringLiteral("Cannot read the entry %1").arg(entryName), archive);

    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    qsizetype done = 0;
    char probe = 0;
    bool ok = true;
    // zip_fread may deliver less than asked, so reading continues until the declared size is
    // reached; an end or error before that marks the entry as damaged. An empty entry skips the
    // loop but still gets the final probe, where 1 means surplus data and -1 a failed check.
    while (done < bytes.size()) {
        const zip_int64_t n = zip_fread(file, bytes.data() + done, zip_uint64_t(bytes.size() - done));
        if (n <= 0) {
            ok = false;
            break;
        }
        done += qsizetype(n);
    }
    // Reading past the end makes libzip check the CRC of the whole entry.
    if (ok && zip_fread(file, &probe, 1) != 0)
        ok = false;
    zip_fclose(file);
    if (!ok)
        failArchive(QStringLiteral("The entry %1 is damaged").arg(entryName), archive);
    zip_discard(archive);
    return bytes;
}

QStringList TZFDPKZipCompressor::EntryNames(const QByteArray& packed)
{
    zip_t* archive = openArchive(packed);
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!name)
            failArchive(QStringLiteral("Cannot read the entry names"), archive);
        // Decode makes a QString from the raw bytes, so the names list stays valid after the
        // archive is discarded.
        names << gbk::Decode(QByteArray(name));
    }
    zip_discard(archive);
    return names;
}
