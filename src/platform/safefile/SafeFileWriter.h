#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QIODevice>
#include <QSaveFile>
#include <QString>
#include <QStringList>

// A QSaveFile whose commit() can be trusted, and whose file is its owner's
// alone (mode 0600; a file it replaces keeps only its owner's bits): every
// file the program writes into its data folder passes here or through
// StagedFileWriter below.
// QSaveFile keeps writes under its
// buffer size in memory and, in Qt 6.4, commit() does not report a failed
// final flush; a short write that set no error passes as well. So a full disk
// could leave a cut-off file renamed over the old one and reported as saved.
//
// This writer notes every short or failed write, flushes and checks the flush,
// checks that the file on disk is as long as what was written, syncs it, and
// only then renames it into place. On any failure the temporary file is
// removed, the former file stays as it was, commit() returns false and
// errorString() says what failed.
class SafeFileWriter : public QSaveFile {
    Q_OBJECT
public:
    explicit SafeFileWriter(const QString& name);
    ~SafeFileWriter() override;

    // A refusal says the system's reason where QSaveFile words it its own
    // way (errorString()).
    bool open(OpenMode mode) override;
    // Hides QSaveFile::commit(): call it through this type.
    bool commit();

    // The whole file in one call; false (and `error` set) when it could not
    // be written whole, the former file then being left as it was.
    static bool WriteAll(const QString& name, QByteArrayView bytes, QString* error = nullptr);
    // The same, the new file given `permissions` before anything is written
    // into it (for files that hold secrets).
    static bool WriteAll(const QString& name, QByteArrayView bytes, QFileDevice::Permissions permissions,
                         QString* error = nullptr);
    // Copies `source` over `target` the same way.
    static bool Copy(const QString& source, const QString& target, QString* error = nullptr);
    // Appends to a file kept in place (logs): on failure the file is cut back
    // to its former length, so no half line remains.
    static bool Append(const QString& name, QByteArrayView bytes, QString* error = nullptr);

    // The temporary copies that writers of files "<name><suffix>" in `folder`
    // left when their process ended inside a save (killed, the power gone):
    // on a file system without unnamed files QSaveFile writes beside the
    // file as "<name><suffix>.XXXXXX", six letters or digits. Removes those
    // that are plain files of this user, last changed before
    // `writtenBefore` and held open by no process, and returns their paths.
    static QStringList RemoveLeftoverCopies(const QString& folder, const QString& suffix,
                                            const QDateTime& writtenBefore);

protected:
    qint64 writeData(const char* data, qint64 len) override;

private:
    bool fail(const QString& why);

    QString failure_;
    qint64 end_ = 0;  // the furthest byte written
};

// A new file of many written together (the entries of an unpack, staged in a
// folder that is moved in as a whole): written in place, without a temporary
// file and without a sync of its own, which would cost a disk round trip per
// file; the caller syncs their file system once (FileSystemSync) before it
// relies on them. Every write is checked as SafeFileWriter checks it; the
// file must not exist yet, is made readable by its owner alone, and an
// uncommitted or failed one is removed.
class StagedFileWriter : public QIODevice {
    Q_OBJECT
public:
    explicit StagedFileWriter(const QString& name);
    ~StagedFileWriter() override;
    StagedFileWriter(const StagedFileWriter&) = delete;
    StagedFileWriter& operator=(const StagedFileWriter&) = delete;

    // Creates the file and opens it for writing; false (errorString() and
    // error() set) when it exists or cannot be made.
    bool create();
    // Closes the file after checking that every byte reached it; false when
    // anything failed, the file then being removed.
    bool commit();
    const QString& fileName() const { return name_; }
    // The system's error code of the first failure; 0 when none or unknown.
    int error() const { return errno_; }

    // Copies `source` into the new file `target`, which must not exist yet
    // (EEXIST in `code` then, and nothing touched); like every file written
    // here, the copy is its owner's alone whatever the source's mode.
    static bool CopyNew(const QString& source, const QString& target, int* code = nullptr,
                        QString* error = nullptr);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 len) override;

private:
    bool fail(int code, const QString& why = QString());

    QString name_;
    int fd_ = -1;
    int errno_ = 0;
    bool failed_ = false;
    bool committed_ = false;
    qint64 written_ = 0;
};

// Every sync of written data to the disk made through this layer since the
// process started (a file's own sync, the one QSaveFile::commit always makes,
// a file system's), so that tests can tell how many a piece of work costs.
quint64 FileSyncCount();

// One sync of a whole file system for many files written without their own:
// made before the first of them is written, so that Sync() also reports a
// write-back error that happened in between.
class FileSystemSync {
public:
    // `path`: a file or folder on that file system.
    explicit FileSystemSync(const QString& path);
    ~FileSystemSync();
    FileSystemSync(const FileSystemSync&) = delete;
    FileSystemSync& operator=(const FileSystemSync&) = delete;

    // False (and `error` set) when data written there could not reach the
    // disk, or the file system could not be opened.
    bool Sync(QString* error = nullptr);
    // The system's error code of the failed open or sync; 0 when none.
    int Error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};
