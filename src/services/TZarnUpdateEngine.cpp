#include "TZarnUpdateEngine.h"

#include "Digests.h"
#include "FolderRoutines.h"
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
#include <cstdio>

namespace {

std::atomic<TZarnUpdateEngine*> g_instance{nullptr};

// Clears the running flag on every path out of a run.
struct RunningGuard {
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
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

TZarnUpdateEngine::TZarnUpdateEngine(tabledb::Database& database, TZarnSytemConfig& config, TZarnGlobals& globals,
                                     TZarnUserHelper* users)
    : database_(database), config_(config), globals_(globals), users_(users)
{
}

TZarnUpdateEngine::~TZarnUpdateEngine()
{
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

void TZarnUpdateEngine::SetProgress(ProgressCallback callback)
{
    QMutexLocker lock(&progressMutex_);
    progress_ = std::move(callback);
}

void TZarnUpdateEngine::ClearProgress()
{
    SetProgress({});
}

void TZarnUpdateEngine::progress(int done, int total)
{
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
    if (name.isEmpty() || name.contains(QLatin1String("..")) || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

int TZarnUpdateEngine::CheckAndDownload(Outcome* outcome)
{
    bool expected = false;
    if (!running_.compare_exchange_strong(expected, true)) {
        if (outcome)
            *outcome = Outcome::Busy;
        return 0;
    }
    RunningGuard guard{running_};
    abort_.store(false);
    bool reached = false;
    int count = 0;
    try {
        count = Apply(Check(&reached));
    } catch (...) {
        if (outcome)
            *outcome = reached ? Outcome::Done : Outcome::Unreachable;
        return 0;
    }
    try {
        DownloadPending();
    } catch (...) {
        // A failed download ends this run's downloads; its row stays pending.
    }
    if (outcome)
        *outcome = reached ? Outcome::Done : Outcome::Unreachable;
    return count;
}

std::optional<Principal> TZarnUpdateEngine::principal()
{
    if (!users_)
        return std::nullopt;
    std::unique_ptr<TZarnUserProfile> profile;
    if (globals_.CurrentUserId >= 1) {
        if (const TZarnUserProfile* current = users_->GetCurrentUserProfile())
            profile = std::make_unique<TZarnUserProfile>(*current);
    } else {
        profile = users_->GetNewestUserProfile();
    }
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

void TZarnUpdateEngine::DownloadPending()
{
    TZarnPackageVersionHelper table(database_);
    const std::vector<PackageVersion> pending = table.GetUndownloaded();
    const int n = int(pending.size());
    if (n == 0)
        return;
    for (int i = 0; i < n; ++i) {
        if (abort_.load())
            throw TZarnException(QStringLiteral("update run aborted"));
        progress(i, n);
        if (DownloadPackage(pending[size_t(i)]))
            table.SetDownloaded(pending[size_t(i)].packageName, true);
    }
    progress(n, n);
}

bool TZarnUpdateEngine::DownloadPackage(const PackageVersion& package)
{
    // The names come from the service: a name that would leave update/ is refused.
    if (!IsSafeFileNamePart(package.packageName) || !IsSafeFileNamePart(package.fileName))
        return false;
    const QString folder = UpdateFolder();
    const QString target = folder + TZarnPackageVersionHelper::PackageFileName(package);
    if (QFile::exists(target)) {
        try {
            if (package.fileMD5.isEmpty() || digestMatches(MD5HexOfFile(target), package.fileMD5))
                return true;
        } catch (const TZarnException&) {
            // Unreadable: fetched again.
        }
    }
    ForceFolder(folder);
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    std::optional<QString> digest;
    try {
        if (package.downloadMode == 0)
            digest = fetchByService(package, part);
        else if (package.downloadMode == 1)
            digest = fetchByHttp(package, part);
    } catch (...) {
        QFile::remove(part);
        throw TZarnException(QStringLiteral("下载升级包文件出错"), std::current_exception());
    }
    // The digest is taken of the bytes as they were written, so the file is
    // not read again.
    if (!digest || !digestMatches(*digest, package.fileMD5) || !replaceFile(part, target)) {
        QFile::remove(part);
        return false;
    }
    return QFile::exists(target);
}

std::optional<QString> TZarnUpdateEngine::fetchByService(const PackageVersion& package, const QString& partFile)
{
    const std::optional<PackageContentEntity> content = TZarnUpdateCoreServiceProxy().GetPackageContent(package.versionId);
    if (!content)
        return std::nullopt;
    QFile file(partFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(content->packageContent) != content->packageContent.size())
        throw TZarnException(QStringLiteral("cannot write %1").arg(partFile));
    if (!file.flush())
        throw TZarnException(QStringLiteral("cannot write %1").arg(partFile));
    return MD5Hex(content->packageContent);
}

std::optional<QString> TZarnUpdateEngine::fetchByHttp(const PackageVersion& package, const QString& partFile)
{
    const QUrl url(package.fileUrl);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    QFile file(partFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw TZarnException(QStringLiteral("cannot write %1").arg(partFile));
    const qint64 limit = package.fileSize > 0 ? package.fileSize : DownloadSizeCap;

    QNetworkAccessManager manager;
    // Packages are fetched without the configured proxy.
    manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(StallTimeoutMs);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool failed = false;
    QString failure;
    qint64 received = 0;
    MD5Stream md5;
    const auto stop = [&](const QString& why) {
        if (failed)
            return;
        failed = true;
        failure = why;
        reply->abort();
    };
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { stop(QStringLiteral("download took too long")); });
    QTimer abortCheck;
    QObject::connect(&abortCheck, &QTimer::timeout, &loop, [&] {
        if (abort_.load())
            stop(QStringLiteral("update run aborted"));
    });
    abortCheck.start(50);
    // Read into one buffer as the data comes, written and digested at once.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    const auto drain = [&] {
        for (;;) {
            const qint64 n = reply->read(buffer.data(), buffer.size());
            if (n <= 0 || failed)
                return;
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                continue;
            received += n;
            const QByteArray chunk = QByteArray::fromRawData(buffer.constData(), n);
            if (received > limit)
                stop(QStringLiteral("more bytes than announced"));
            else if (file.write(chunk) != n)
                stop(QStringLiteral("cannot write %1").arg(partFile));
            else
                md5.Add(chunk);
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(DownloadTimeoutMs);
    if (!reply->isFinished())
        loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    if (!failed && status == 200 && error == QNetworkReply::NoError)
        drain();
    const QString errorText = reply->errorString();
    delete reply;
    if (failed)
        throw TZarnException(failure);
    // Any answer but 200 is no content; a broken transfer is an error.
    if (status != 0 && status != 200)
        return std::nullopt;
    if (error != QNetworkReply::NoError)
        throw TZarnException(errorText);
    if (!file.flush())
        throw TZarnException(QStringLiteral("cannot write %1").arg(partFile));
    return md5.Hex();
}
