#pragma once

#include <QString>

// Replaces a year folder as a whole: the new contents are built in a staging
// folder beside it and renamed into place, the old folder kept aside until
// the caller commits. Destroyed without a commit, it puts the old folder back
// and removes what was staged, so a failed import leaves the folder as it was.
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
    bool swapped_ = false;
    bool committed_ = false;
};
