#pragma once

#include "TZarnUpdateEngine.h"

#include <QString>

class QWidget;

struct ManualUpdateResult {
    int count = 0;
    TZarnUpdateEngine::Outcome outcome = TZarnUpdateEngine::Outcome::Unreachable;
    TZarnUpdateEngine::DownloadReport report;

    // Every package arrived whole and none is left to fetch.
    bool Complete() const { return report.missing.empty(); }
};

// One update run on a TManualUpdateThread while the shared progress window
// is shown modally; without an update engine the service counts as
// unreachable.
ManualUpdateResult RunManualUpdateCheck(QWidget* parent);

// A run that left packages missing, in two parts: the count of what arrived
// and of what did not, then one line per missing package with its reason and
// that the next check fetches it again.
QString IncompleteDownloadSummary(const TZarnUpdateEngine::DownloadReport& report);
QString MissingPackagesText(const TZarnUpdateEngine::DownloadReport& report);

// What the user is told after a manual check: how many packages arrived
// whole, and each that did not with its reason. A check that left a package
// missing, or that was busy or unanswered, is never "the newest version".
QString ManualUpdateResultText(const ManualUpdateResult& result);
