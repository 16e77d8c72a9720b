#pragma once

#include "TZarnUpdateEngine.h"

#include <QString>

class QWidget;

struct ManualUpdateResult {
    int count = 0;
    TZarnUpdateEngine::Outcome outcome = TZarnUpdateEngine::Outcome::Unreachable;
};

// One update run on a TManualUpdateThread while the shared progress window
// is shown modally; without an update engine the service counts as
// unreachable.
ManualUpdateResult RunManualUpdateCheck(QWidget* parent);

// What the user is told after a manual check. A busy or unanswered check is
// said as such, never as "the newest version".
QString ManualUpdateResultText(const ManualUpdateResult& result);
