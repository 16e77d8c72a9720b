#pragma once

#include "RemotableTypes.h"
#include "TZarnUpdateHandler.h"
#include "UpdateEntities.h"

#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class QIODevice;
class TZarnSytemConfig;
class TZarnUserHelper;
class TZarnGlobals;
namespace tabledb {
class Database;
}

// One update run: ask the update service for the update after the stored
// version, apply its module and category changes, record its packages, then
// download every package not yet downloaded into update/ with its digest
// checked. Runs never overlap; every error of a run ends in its result.
//
// The run writes its tables and SYSTEM.CURRENTUPDATEVERSION in one
// transaction on the calling thread's connection. A package file appears
// under its final name only whole and with its digest matched: it is written
// to "<name>.part" and renamed into place.
class TZarnUpdateEngine {
public:
    // How a run ended, for the manual checks' messages.
    enum class Outcome {
        Done,         // the service answered (with or without an update)
        Busy,         // another run was in progress
        Unreachable,  // the service did not answer
    };
    using ProgressCallback = std::function<void(int done, int total)>;
    // What a run's downloads came to: the packages that arrived whole, and
    // every package still not downloaded afterwards with the reason.
    struct DownloadReport {
        struct Missing {
            QString name;    // the package's display name, else its name
            QString reason;  // in the words of the program's boxes
        };
        int arrived = 0;
        std::vector<Missing> missing;
    };

    TZarnUpdateEngine(tabledb::Database& database, TZarnSytemConfig& config, TZarnGlobals& globals,
                      TZarnUserHelper* users);
    ~TZarnUpdateEngine();

    static TZarnUpdateEngine* Instance();
    static void SetInstance(TZarnUpdateEngine* engine);

    TZarnUpdateHandlerManager& Handlers() { return handlers_; }

    // What a run's downloads came to, at its end.
    using ReportCallback = std::function<void(const DownloadReport& report)>;
    // Kept across runs: a manual run reports to the callbacks the periodic
    // thread set, its progress and, once it ends, its result. Called on the
    // thread of the run.
    void SetProgress(ProgressCallback callback, ReportCallback ended = {});
    void ClearProgress();

    // The number of packages this run recorded (0 when nothing new or on an
    // error); `outcome` tells a busy or unreachable run from an answered one,
    // and `report` what arrived and what did not.
    int CheckAndDownload(Outcome* outcome = nullptr, DownloadReport* report = nullptr);
    bool Running() const { return running_.load(); }
    // Ends a run in progress soon: no further package is fetched and an HTTP
    // transfer is broken off (the program is exiting).
    void Abort() { abort_.store(true); }

    // Bounds of an HTTP download.
    int StallTimeoutMs = 30000;
    int DownloadTimeoutMs = 30 * 60 * 1000;
    qint64 DownloadSizeCap = qint64(1) << 30;  // when the package gives no size

    // A package or file name that stays inside update/: not empty, no
    // separator, no "..", no control character.
    static bool IsSafeFileNamePart(const QString& name);
    // The folder packages land in (ends with "/").
    QString UpdateFolder() const;

    // The steps of a run, public for tests.
    std::optional<UpdateEntity> Check(bool* reached = nullptr);
    int Apply(const std::optional<UpdateEntity>& entity);
    void DownloadPending(DownloadReport* report = nullptr);
    // False with `reason` when the package did not land whole; an error of
    // the transfer or of the disk is thrown, with `reason` set.
    bool DownloadPackage(const PackageVersion& package, QString* reason = nullptr);

private:
    // The run itself, once it holds the engine.
    int checkAndDownload(Outcome* outcome, DownloadReport& report);
    std::optional<Principal> principal();
    // Names every package still pending in `report`, all with one reason.
    void notePending(DownloadReport& report, const QString& reason);
    static QString displayName(const PackageVersion& package);
    void recordPackages(const std::vector<PackageVersion>& packages, int& count);
    // Fetches into `partFile` and gives the content's MD5 (upper-case
    // hexadecimal); none when no content arrived.
    std::optional<QString> fetchByService(const PackageVersion& package, const QString& partFile);
    std::optional<QString> fetchByHttp(const PackageVersion& package, const QString& partFile);
    void progress(int done, int total);

    tabledb::Database& database_;
    TZarnSytemConfig& config_;
    TZarnGlobals& globals_;
    TZarnUserHelper* users_;
    TZarnUpdateHandlerManager handlers_;
    std::atomic<bool> running_{false};
    std::atomic<bool> abort_{false};
    QMutex progressMutex_;
    ProgressCallback progress_;
    ReportCallback ended_;
};
