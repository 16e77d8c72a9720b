#pragma once

#include <QString>

// Replaces a year folder as a whole: the new contents are built in a staging
// folder beside it and renamed into place, the old folder kept aside until
// the caller commits. Destroyed without a commit, it puts the old folder back
// and removes what was staged, so a failed import leaves the folder as it was.
// A folder that cannot be renamed (a disk mounted there, or a link to a
// folder elsewhere) stays where it is: its new contents are staged inside it,
// on its own disk, and the entries are swapped instead.
class YearFolderSwap {
public:
    explicit YearFolderSwap(QString folder);
    ~YearFolderSwap();
    YearFolderSwap(const YearFolderSwap&) = delete;
    YearFolderSwap& operator=(const YearFolderSwap&) = delete;

    // The staging folder, created empty; with `copyOld` it starts as a copy
    // of the folder's files.
    QString Stage(bool copyOld);
    // Moves the old folder aside and, when one was staged, the staging folder
    // into its place. TZarnException when a rename fails (nothing moved then).
    void Swap();
    // Drops the old folder for good.
    void Commit();

private:
    QString folder_;
    QString staging_;
    QString backup_;
    bool inside_ = false;
    bool swapped_ = false;
    bool committed_ = false;
};
