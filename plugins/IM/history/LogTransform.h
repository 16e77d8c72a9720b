#pragma once

#include <QByteArray>
#include <QString>

// An XML message log turned into HTML through the style sheet its
// style-sheet line names, which must lie in the log's own folder (its
// name is matched without regard to case). Nothing is fetched from the
// network, no external entity or DTD is read, and the style sheet may
// neither write nor read files or the network.
struct TLogPage
{
    bool Ok = false;
    QByteArray Html;
    // The file that could not be read or did not parse, when not Ok.
    QString FailedFile;
};

TLogPage TransformLog(const QString& logFile);
