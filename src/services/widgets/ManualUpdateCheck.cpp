/*
 * Runs one engine check on a worker thread behind a modal progress window and turns the result
 * into text for the user. The worker's signal fills the result and closes the window; the text
 * functions read nothing but that result. Missing packages come first in the choice of message,
 * then arrived ones, and only then the outcome.
 */
#include "ManualUpdateCheck.h"

#include "ModalResult.h"
#include "TShowProgressForm.h"
#include "TZarnDM.h"
#include "UpdateThreads.h"

#include <QLabel>

ManualUpdateResult RunManualUpdateCheck(QWidget* parent)
{
    ManualUpdateResult result;
    TZarnUpdateEngine* engine = TZarnUpdateEngine::Instance();
    TZarnDM* dm = TZarnDM::Instance();
    if (!engine || !dm)
        return result;
    TShowProgressForm progress(parent);
    progress.lblInfo()->setText(QStringLiteral("正在检查更新，请稍候..."));
    TManualUpdateThread thread(*engine, dm->Database());
    // With the window as context the lambda runs on the GUI thread. A run that ends before exec
    // starts stays queued until exec's event loop delivers it, so done closes a window that is
    // already open.
    QObject::connect(&thread, &TManualUpdateThread::runFinished, &progress,
                     [&](int count, TZarnUpdateEngine::Outcome outcome,
                         const TZarnUpdateEngine::DownloadReport& report) {
                         result = {count, outcome, report};
                         progress.done(mrOk);
                     });
    thread.start();
    progress.exec();
    // The signal is emitted from inside run, so the thread may still be finishing when the window
    // closes.
    thread.wait();
    return result;
}

QString IncompleteDownloadSummary(const TZarnUpdateEngine::DownloadReport& report)
{
    const auto missing = qulonglong(report.missing.size());
    return report.arrived > 0
               ? QStringLiteral("系统已经下载%1个升级包，另有%2个升级包未能下载：").arg(report.arrived).arg(missing)
               : QStringLiteral("有%1个升级包未能下载：").arg(missing);
}

QString MissingPackagesText(const TZarnUpdateEngine::DownloadReport& report)
{
    QStringList lines;
    // Both strings go in through one arg call, so a percent sign and digit in a package name are
    // not taken for a place marker.
    for (const auto& missing : report.missing)
        lines << QStringLiteral("%1：%2").arg(missing.name, missing.reason);
    lines << QStringLiteral("系统将在下次检查更新时重新下载未完成的升级包。");
    return lines.join(QLatin1Char('\n'));
}

QString ManualUpdateResultText(const ManualUpdateResult& result)
{
    const TZarnUpdateEngine::DownloadReport& report = result.report;
    if (!result.Complete())
        return IncompleteDownloadSummary(report) + QLatin1Char('\n') + MissingPackagesText(report);
    if (report.arrived > 0)
        return QStringLiteral("系统已经自动下载%1个升级包，建议您立即重新启动软件以安装更新。").arg(report.arrived);
    // Reached with nothing missing and nothing arrived; only Done goes on to the newest-version
    // text.
    switch (result.outcome) {
    case TZarnUpdateEngine::Outcome::Busy:
        return QStringLiteral("系统正在下载更新，请稍后再检查。");
    case TZarnUpdateEngine::Outcome::Unreachable:
        return QStringLiteral("无法连接更新服务器，请检查网络设置或稍后再试。");
    case TZarnUpdateEngine::Outcome::Done:
        break;
    }
    return QStringLiteral("您正在使用的是最新版本的软件。");
}
