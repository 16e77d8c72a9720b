/*
 * Runs an update from the request to the service to the package files on disk. CheckAndDownload
 * claims the engine through an atomic flag, then Check asks the service, Apply records the answer
 * in one transaction and DownloadPending fetches what the package table lists as not downloaded.
 * The table links the last two steps, so packages left over from earlier runs are tried again even
 * when the service gives no update. A package is written to a ".part" file, compared with its
 * digest and renamed into place before its row is marked. Another thread can stop a run through
 * abort_, and the callbacks are guarded by a mutex.
 */
#include "TZarnUpdateEngine.h"

#include "Digests.h"
#include "ErrorReasonText.h"
#include "FolderRoutines.h"
#include "NetworkErrorText.h"
#include "SystemErrorText.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TZarnPackageVersionHelper.h"
#include "TZarnSytemConfig.h"
#include "TZarnUpdateCoreServiceProxy.h"
#include "TZarnUserHelper.h"
#include "TZarnUserProfile.h"
#include "TableDatabase.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {

// Not an owner: whoever calls SetInstance keeps the engine alive, and the destructor takes it out
// of here.
std::atomic<TZarnUpdateEngine*> g_instance{nullptr};

// Clears the running flag on every path out of a run.
struct RunningGuard {
    // A reference to the engine's own flag, so the guard may only be made by the run that has just
    // set it; a guard in a refused run would release the other one.
    std::atomic<bool>& flag;
    ~RunningGuard() { flag.store(false); }
};

bool digestMatches(const QString& actual, const QString& expected)
{
    // The service may give the digest in either case; an empty one accepts
    // any content, since a file only ever lands whole.
    return expected.isEmpty() || actual.compare(expected.trimmed(), Qt::CaseInsensitive) == 0;
}

// Renames over an existing file in one step (POSIX rename).
bool replaceFile(const QString& from, const QString& to)
{
    // The encoded names are temporaries that live until the whole expression ends, so both
    // pointers stay valid during the call.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Writes all of `data`; the reason in the program's words when it could not.
// A write the system takes only in part is followed by one for the rest, so
// that a full disk is named by the system's own error.
QString writeWhole(QFile& file, const QByteArray& data)
{
    qint64 done = 0;
    while (done < data.size()) {
        // With 10 bytes of which the first write takes 6, the second starts at offset 6 and asks
        // for 4. Empty data skips the loop and counts as written.
        const qint64 written = file.write(data.constData() + done, data.size() - done);
        if (written < 0)
            return FileErrorText(file);
        // A write that takes nothing without reporting an error would repeat forever, so it ends
        // the loop with its own reason.
        if (written == 0)
            return ShortWriteText(done, data.size());
        done += written;
    }
    return {};
}

} // namespace

TZarnUpdateEngine::TZarnUpdateEngine(tabledb::Database& database, TZarnSytemConfig& config, TZarnGlobals& globals,
                                     TZarnUserHelper* users)
    : database_(database), config_(config), globals_(globals), users_(users)
{
}

TZarnUpdateEngine::~TZarnUpdateEngine()
{
    // A failed exchange overwrites its first argument, hence the local copy of `this`. If another
    // engine has been set in the meantime, it stays registered.
    TZarnUpdateEngine* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

TZarnUpdateEngine* TZarnUpdateEngine::Instance()
{
    return g_instance.load();
}

void TZarnUpdateEngine::SetInstance(TZarnUpdateEngine* engine)
{
    g_instance.store(engine);
}

void TZarnUpdateEngine::SetProgress(ProgressCallback callback, ReportCallback ended)
{
    // Both callbacks change together under the lock. A run takes its copies under the same lock
    // but calls them after releasing it, so an old callback may still be running when this
    // returns, and what it refers to must live that long.
    QMutexLocker lock(&progressMutex_);
    progress_ = std::move(callback);
    ended_ = std::move(ended);
}

void TZarnUpdateEngine::ClearProgress()
{
    SetProgress({}, {});
}

void TZarnUpdateEngine::progress(int done, int total)
{
    // Called on a copy, outside the lock: the mutex is not recursive, and a callback that itself
    // calls SetProgress or ClearProgress would otherwise block on it.
    ProgressCallback callback;
    {
        QMutexLocker lock(&progressMutex_);
        callback = progress_;
    }
    if (callback)
        callback(done, total);
}

QString TZarnUpdateEngine::UpdateFolder() const
{
    return globals_.UpdateFolder();
}

bool TZarnUpdateEngine::IsSafeFileNamePart(const QString& name)
{
    // The test for ".." is a plain search, so a harmless name like "a..b" is refused too. An empty
    // name is refused because it would not name a file.
    if (name.isEmpty() || name.contains(QLatin1String("..")) || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

int TZarnUpdateEngine::CheckAndDownload(Outcome* outcome, DownloadReport* report)
{
    bool expected = false;
    // Testing and setting the flag is one step, so of two threads starting together just one goes
    // on. The other returns 0 at once, leaves `report` untouched and does not call the ended
    // callback.
    if (!running_.compare_exchange_strong(expected, true)) {
        if (outcome)
            *outcome = Outcome::Busy;
        return 0;
    }
    RunningGuard guard{running_};
    // Reset only once the run holds the engine, so a refused call cannot undo an Abort meant for
    // the run in progress, and an Abort of an earlier run does not end this one.
    abort_.store(false);
    DownloadReport own;
    DownloadReport& result = report ? *report : own;
    const int count = checkAndDownload(outcome, result);
    // Whoever started the run, every window that reports runs hears its one
    // result, the same that its starter reads.
    ReportCallback ended;
    {
        // The guard is still held while the ended callback runs: Running() is true there, and a
        // run started from inside it would come back as Busy.
        QMutexLocker lock(&progressMutex_);
        ended = ended_;
    }
    if (ended)
        ended(result);
    return count;
}

int TZarnUpdateEngine::checkAndDownload(Outcome* outcome, DownloadReport& report)
{
    bool reached = false;
    int count = 0;
    try {
        // Applying comes first so that packages recorded now are downloaded in the same run. Check
        // turns its own errors into an empty result and Apply makes 0 of that, so the handler
        // below is reached by errors from applying.
        count = Apply(Check(&reached));
    } catch (...) {
        if (outcome)
            *outcome = reached ? Outcome::Done : Outcome::Unreachable;
        // What earlier runs left pending is still missing: a failed apply
        // never lets the run pass for one that found nothing to fetch.
        QString reason = QStringLiteral("检查更新出错，本次未下载");
        // The exception in hand is thrown again just to get at its text. One that is not a
        // std::exception leaves the general reason without a detail.
        try {
            throw;
        } catch (const std::exception& error) {
            reason += QStringLiteral("：") + ErrorReasonText(error);
        } catch (...) {
        }
        notePending(report, reason);
        return 0;
    }
    // The count stays what Apply recorded, however the downloads end; their result is told by the
    // report alone.
    try {
        DownloadPending(&report);
    } catch (...) {
        // A failed download ends this run's downloads; its row stays pending.
    }
    if (outcome)
        *outcome = reached ? Outcome::Done : Outcome::Unreachable;
    return count;
}

void TZarnUpdateEngine::notePending(DownloadReport& report, const QString& reason)
{
    // Adds to the report what the table lists as pending. An error while reading it is swallowed
    // because this already runs as part of handling another one.
    try {
        for (const PackageVersion& package : TZarnPackageVersionHelper(database_).GetUndownloaded())
            report.missing.push_back({displayName(package), reason});
    } catch (...) {
        // The table itself cannot be read: nothing more to name.
    }
}

std::optional<Principal> TZarnUpdateEngine::principal()
{
    if (!users_)
        return std::nullopt;
    std::unique_ptr<TZarnUserProfile> profile;
    if (globals_.CurrentUserId >= 1) {
        // The current profile is copied so that both branches leave a profile owned here. If
        // CurrentUserId is 1 or more but no profile is found, the newest one is not used instead.
        if (const TZarnUserProfile* current = users_->GetCurrentUserProfile())
            profile = std::make_unique<TZarnUserProfile>(*current);
    } else {
        profile = users_->GetNewestUserProfile();
    }
    // Only a profile with RegInServ set is sent; otherwise the request goes out without a
    // principal.
    if (!profile || !profile->RegInServ)
        return std::nullopt;
    Principal p;
    p.loginName = profile->userName;
    p.password = profile->password;
    p.SetPropValue(QStringLiteral("USERTYPE"), profile->userType);
    p.SetPropValue(QStringLiteral("REGION"), profile->region);
    return p;
}

std::optional<UpdateEntity> TZarnUpdateEngine::Check(bool* reached)
{
    try {
        const std::optional<Principal> p = principal();
        TZarnUpdateCoreServiceProxy::CallStatus status;
        // `p` must outlive the call, as the proxy gets a pointer into it. The stored version sent
        // here is the one Apply later compares the answer with.
        std::optional<UpdateEntity> entity = TZarnUpdateCoreServiceProxy().GetRecentUpdate(
            p ? &*p : nullptr, config_.Text(ConfigKey::MainVersionName), config_.Number(ConfigKey::CurrentUpdateVersion),
            &status);
        if (reached)
            *reached = status.reached;
        return entity;
    } catch (...) {
        return std::nullopt;
    }
}

int TZarnUpdateEngine::Apply(const std::optional<UpdateEntity>& entity)
{
    if (!entity || entity->errCode != QLatin1String("0"))
        return 0;
    // With 41 stored, an answer of 41 or less changes nothing, and 42 is applied.
    if (entity->currentVersion <= config_.Number(ConfigKey::CurrentUpdateVersion))
        return 0;
    int count = 0;
    database_.startTransaction(
        {QStringLiteral("Module"), QStringLiteral("Category"), QStringLiteral("PackageVersion"),
         QStringLiteral("SystemConfig")});
    try {
        handlers_.HandleUpdate(*entity, database_);
        if (!entity->packageVersions.empty())
            recordPackages(entity->packageVersions, count);
        // Stored inside the same transaction as the changes it stands for. If it were committed
        // before them, a failed apply would leave the new version in place and the next run would
        // not ask for the lost changes again.
        config_.Set(ConfigKey::CurrentUpdateVersion, entity->currentVersion);
        database_.commit();
    } catch (...) {
        database_.rollback();
        throw;
    }
    return count;
}

void TZarnUpdateEngine::recordPackages(const std::vector<PackageVersion>& packages, int& count)
{
    TZarnPackageVersionHelper table(database_);
    for (const PackageVersion& package : packages) {
        // Deletion is tested first and does not count. Of a deleted package, a known one, a new
        // one and an unknown one marked updateOnly, the second is updated, the third inserted and
        // the last skipped, which makes the count 2.
        if (package.deleted) {
            table.Delete(package.packageName);
        } else if (table.Find(package.packageName)) {
            table.Update(package);
            ++count;
        } else if (!package.updateOnly) {
            table.Insert(package);
            ++count;
        }
    }
}

void TZarnUpdateEngine::DownloadPending(DownloadReport* report)
{
    TZarnPackageVersionHelper table(database_);
    // The list is read once, before the loop marks rows, so the total given to progress stays the
    // same during the run.
    const std::vector<PackageVersion> pending = table.GetUndownloaded();
    const int n = int(pending.size());
    if (n == 0)
        return;
    DownloadReport ignored;
    DownloadReport& r = report ? *report : ignored;
    // The packages an ended run did not come to.
    const auto notTried = [&](int from, const QString& why) {
        for (int j = from; j < n; ++j)
            r.missing.push_back({displayName(pending[size_t(j)]), why});
    };
    for (int i = 0; i < n; ++i) {
        const PackageVersion& package = pending[size_t(i)];
        // Looked at before each package. With three pending and an abort after the first, the
        // second and third are reported as not downloaded and the exception skips the final
        // progress call.
        if (abort_.load()) {
            notTried(i, QStringLiteral("下载已中止"));
            throw TZarnException(QStringLiteral("update run aborted"));
        }
        progress(i, n);
        QString reason;
        bool arrived = false;
        try {
            // A false result concerns this package alone and the loop goes on; an exception ends
            // the run's downloads. If marking the row fails after the file has landed, the row
            // stays pending and the next run finds the file through DownloadPackage's check of an
            // existing target.
            arrived = DownloadPackage(package, &reason);
            if (arrived)
                table.SetDownloaded(package.packageName, true);
        } catch (const std::exception& error) {
            // DownloadPackage sets `reason` before it throws, and that text is closer to the cause
            // than the wrapping exception. It is empty when SetDownloaded failed, so the error's
            // own text is used then.
            r.missing.push_back({displayName(package), reason.isEmpty() ? ErrorReasonText(error) : reason});
            notTried(i + 1, QStringLiteral("前一个升级包出错，本次下载已中止"));
            throw;
        }
        if (arrived)
            ++r.arrived;
        else
            r.missing.push_back({displayName(package), reason});
    }
    // Reached only when every package was tried, whether or not each one arrived.
    progress(n, n);
}

QString TZarnUpdateEngine::displayName(const PackageVersion& package)
{
    return package.displayName.trimmed().isEmpty() ? package.packageName : package.displayName.trimmed();
}

bool TZarnUpdateEngine::DownloadPackage(const PackageVersion& package, QString* reason)
{
    QString ignored;
    QString& why = reason ? *reason : ignored;
    // The names come from the service: a name that would leave update/ is refused.
    if (!IsSafeFileNamePart(package.packageName) || !IsSafeFileNamePart(package.fileName)) {
        why = QStringLiteral("升级包的文件名不合法");
        return false;
    }
    const QString folder = UpdateFolder();
    const QString target = folder + TZarnPackageVersionHelper::PackageFileName(package);
    // A file already there is accepted without a transfer if its digest matches or none was given.
    // One that does not match stays in place until the rename replaces it.
    if (QFile::exists(target)) {
        try {
            if (package.fileMD5.isEmpty() || digestMatches(MD5HexOfFile(target), package.fileMD5))
                return true;
        } catch (const TZarnException&) {
            // Unreadable: fetched again.
        }
    }
    // Put beside the target because a rename replaces a file in one step only within one file
    // system.
    const QString part = target + QStringLiteral(".part");
    std::optional<QString> digest;
    try {
        ForceFolder(folder);
        QFile::remove(part);
        // Any mode other than 0 and 1 fetches nothing and leaves `digest` empty, so it ends below
        // as a package without content.
        if (package.downloadMode == 0)
            digest = fetchByService(package, part);
        else if (package.downloadMode == 1)
            digest = fetchByHttp(package, part);
    } catch (const std::exception& error) {
        // The partial file is removed before the error goes on. The new exception carries the
        // original one inside it, while `why` keeps the original's text for the report.
        QFile::remove(part);
        why = ErrorReasonText(error);
        throw TZarnException(QStringLiteral("下载升级包文件出错"), std::current_exception());
    }
    // The digest is taken of the bytes as they were written, so the file is
    // not read again.
    if (!digest) {
        why = QStringLiteral("服务器没有提供升级包的内容");
    } else if (!digestMatches(*digest, package.fileMD5)) {
        why = QStringLiteral("升级包不完整或已损坏（校验码不符）");
    } else if (!replaceFile(part, target)) {
        why = SystemErrorText(errno);
    } else if (QFile::exists(target)) {
        return true;
    } else {
        why = SystemErrorText(ENOENT);
    }
    // Every refusal that did not throw comes here, so none leaves a partial file behind. After a
    // rename that worked there is nothing left to remove.
    QFile::remove(part);
    return false;
}

std::optional<QString> TZarnUpdateEngine::fetchByService(const PackageVersion& package, const QString& partFile)
{
    // The content arrives whole in memory before anything is written. abort_ is not looked at
    // during this call, so an Abort takes effect only before the next package.
    const std::optional<PackageContentEntity> content =
        TZarnUpdateCoreServiceProxy().GetPackageContent(package.versionId, StallTimeoutMs);
    if (!content)
        return std::nullopt;
    // Closed when the function returns, which is before DownloadPackage renames the file.
    QFile file(partFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw TZarnException(FileErrorText(file));
    if (const QString failure = writeWhole(file, content->packageContent); !failure.isEmpty())
        throw TZarnException(failure);
    return MD5Hex(content->packageContent);
}

// Runs the transfer in a local event loop, so it blocks the calling thread until the reply is
// finished. An unusable URL or an answer other than 200 gives none; timeouts, an abort, too much
// data and disk or network errors throw.
std::optional<QString> TZarnUpdateEngine::fetchByHttp(const PackageVersion& package, const QString& partFile)
{
    const QUrl url(package.fileUrl);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    QFile file(partFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw TZarnException(FileErrorText(file));
    // With a fileSize of 5000 the transfer stops once more than 5000 bytes have come in. A size of
    // 0 or less falls back to DownloadSizeCap, by default 1073741824 bytes.
    const qint64 limit = package.fileSize > 0 ? package.fileSize : DownloadSizeCap;

    QNetworkAccessManager manager;
    // Packages are fetched without the configured proxy.
    manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QNetworkRequest request(url);
    // Redirects are not followed: a 302 comes back as the final status and so counts as no
    // content.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Bounds a pause without any data, 30 seconds by default. The single-shot timer below bounds
    // the whole transfer instead, 30 minutes by default, so a slow but steady server is stopped
    // too.
    request.setTransferTimeout(StallTimeoutMs);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool failed = false;
    QString failure;
    qint64 received = 0;
    MD5Stream md5;
    // Keeps the first reason only, since the abort makes the reply finish and further stops may
    // follow. `failed` is set before the abort because handlers can run while abort() is still
    // executing.
    const auto stop = [&](const QString& why) {
        if (failed)
            return;
        failed = true;
        failure = why;
        reply->abort();
    };
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { stop(QStringLiteral("下载超时")); });
    // abort_ is set from elsewhere without waking this loop, so it is polled every 50 ms.
    QTimer abortCheck;
    QObject::connect(&abortCheck, &QTimer::timeout, &loop, [&] {
        if (abort_.load())
            stop(QStringLiteral("下载已中止"));
    });
    abortCheck.start(50);
    // Read into one buffer as the data comes, written and digested at once.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    const auto drain = [&] {
        for (;;) {
            const qint64 n = reply->read(buffer.data(), buffer.size());
            if (n <= 0 || failed)
                return;
            // The body of any other answer is read and dropped, so that an error page does not end
            // up in the package file.
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                continue;
            // Counted and compared before writing, so the file never grows past the limit.
            received += n;
            // Wraps the buffer without copying. The chunk is valid only until the next read, and
            // both the file and the digest are done with it by then.
            const QByteArray chunk = QByteArray::fromRawData(buffer.constData(), n);
            // A separate variable from the outer `failure`; stop() copies its text there.
            QString failure;
            if (received > limit)
                stop(QStringLiteral("升级包比服务器公布的大小还大"));
            else if (failure = writeWhole(file, chunk); !failure.isEmpty())
                stop(failure);
            else
                md5.Add(chunk);
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(DownloadTimeoutMs);
    // A reply that has already finished will not signal it again, and the loop would then have
    // nothing to quit it.
    if (!reply->isFinished())
        loop.exec();
    // Stays 0 when no HTTP answer came at all. An answer such as 404 also sets a network error, so
    // the status is judged before the error.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // Takes what is still buffered when the reply finishes; without it the end of the file could
    // be missing. Skipped after a failure, as the part file is then thrown away.
    if (!failed && status == 200 && error == QNetworkReply::NoError)
        drain();
    delete reply;
    if (failed)
        throw TZarnException(failure);
    // Any answer but 200 is no content; a broken transfer is an error.
    if (status != 0 && status != 200)
        return std::nullopt;
    // Cancelled here is the transfer timeout: the stops of our own set
    // `failed` above.
    if (error != QNetworkReply::NoError)
        throw TZarnException(NetworkErrorText(error));
    if (!file.flush())
        throw TZarnException(FileErrorText(file));
    // Covers just the bytes written. A 200 answer with an empty body still gives a digest, that of
    // no data, and not an empty optional.
    return md5.Hex();
}
