#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// The parsed log, style sheet and result tree of a transform.
struct TLogTrees;
struct TLogTreesFree
{
    void operator()(TLogTrees* trees) const;
};
using TLogTreesPtr = std::unique_ptr<TLogTrees, TLogTreesFree>;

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
    // The trees the page was made from. Freeing a long log's trees takes
    // about as long as parsing it; a caller with something better to do
    // first (starting the view's load) takes them and frees them later.
    TLogTreesPtr Trees;
};

TLogPage TransformLog(const QString& logFile);

// Frees the trees on a worker thread: nothing else refers to them.
void FreeInBackground(TLogTreesPtr trees);
