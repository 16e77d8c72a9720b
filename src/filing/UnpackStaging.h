#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

// The files of one unpack, prepared in a hidden folder inside the target
// folder and then moved in. Inside the target they are on its own file
// system, so every move is a rename: a mount point as target cannot turn a
// move into a copy that fills the disk after the old file is gone. Until
// Commit the target can go back to what it was: the destructor of an
// uncommitted staging puts back every file it replaced and removes every
// folder it created, the target itself included.
//
// A process killed during an unpack leaves its hidden folder behind, during
// the move-in with the only copies of replaced files. The hidden folder is
// locked (flock) while its unpack runs, keeps a replaced file under the same
// relative path and, before the move-in, lists every move it is about to
// make: the files with the size, modification time and inode they are moved
// in with, and the folders the target lacked. So the next unpack into the
// target can tell a left folder from one in use and put the target back as
// it was before the killed move-in: every kept file in its place, every file
// and folder new to the target removed, but only where the file is still as
// the killed unpack left it; a file the user changed since, or deleted
// where it had replaced one or was about to (at any step of the move-in),
// stays as the user left it and is named. Every path of the list is taken below the target without
// following a link. A left folder whose list does not read as one this code
// writes is never acted upon; hidden folders in other targets are never
// touched.
//
// One unpack at a time writes into a target: the target folder itself is
// locked (flock) for the staging's whole life, so a second unpack into it,
// from another window or another process, is refused (error() EBUSY) rather
// than mixing its files with the first one's.
class UnpackStaging {
public:
    // Creates the target (and its missing parents) and the hidden folder,
    // after clearing the hidden folders that ended unpacks left there;
    // isValid() tells whether that succeeded. Nothing of it stays then.
    explicit UnpackStaging(const QString& target);
    ~UnpackStaging();
    UnpackStaging(const UnpackStaging&) = delete;
    UnpackStaging& operator=(const UnpackStaging&) = delete;

    bool isValid() const { return dir_ != nullptr; }
    // The files (relative, "a/b.txt") that a killed unpack had moved in and
    // the user changed or deleted since: clearing its hidden folder kept
    // them as the user left them.
    const QStringList& keptChanges() const { return keptChanges_; }
    // When not valid: the system's error code of what failed, 0 when unknown.
    int error() const { return error_; }
    // Where the file of `relative` ("a/b.txt") is written, still in the
    // hidden folder, its folders made there: a folder name the file system
    // refuses (too long, a character it cannot hold) fails here, and a file
    // name when it is created, before anything was moved in. A later file of
    // the same path replaces an earlier one.
    QString Stage(const QString& relative);
    // Whether a named file has a file in its place that it would replace.
    bool ReplacesAny() const;
    // Moves every named file to its place, replacing the file there; the
    // replaced files are kept aside until Commit. `moved`, when given, is
    // called with the count moved so far after each move.
    void MoveIn(const std::function<void(qsizetype)>& moved = {});
    void Commit() { committed_ = true; }

    // The steps of the move-in, for tests that end the process between
    // them: the list written (no file named), a replaced file kept aside,
    // a file in its place.
    enum class MoveStep { Listed, Kept, Placed };
    using StepHook = std::function<void(MoveStep step, const QString& relative)>;
    void SetStepHook(StepHook hook) { stepHook_ = std::move(hook); }

    // The name of the hidden folder of an unpack: never part of a pack.
    static bool IsStagingName(const QString& name);
    // Clears the hidden folders of ended unpacks in the target: each file
    // kept there goes back to its place where the file the unpack moved in
    // is unchanged or gone, each unchanged file that replaced none is
    // removed, then each emptied folder the unpack made, then the hidden
    // folder. Returns the files left as the user changed them (relative).
    // Folders of unpacks still running, and ones whose lists do not read as
    // this code's, are left alone.
    static QStringList RecoverLeftovers(const QString& target);

private:
    struct Moved {
        QString relative;
        QString kept;  // the replaced file, moved aside; empty when none
        bool placed = false;
        bool folder = false;  // a folder the target lacked, moved in whole
    };
    // The outermost folder of `relative` that the target lacks and that is
    // to go in whole; empty when there is none. `existing` gathers the
    // folders found there.
    QString missingFolder(const QString& relative, QSet<QString>& existing, const QSet<QString>& wholeFolders) const;
    int makeFolder(const QString& path);
    // Lists the moves before the first is made: what a killed move-in
    // leaves is undone from this list.
    void writeMoves(const QByteArray& list);
    void putBack();
    void removeCreatedFolders();

    QString target_;
    std::unique_ptr<QTemporaryDir> dir_;
    int targetLock_ = -1;  // holds the target's flock
    int lock_ = -1;  // holds the hidden folder's flock
    int error_ = 0;
    QStringList named_;  // in the order named
    QSet<QString> namedFiles_;
    QSet<QString> namedFolders_;  // made in the hidden folder, by relative path
    std::vector<QString> created_;  // folders made, outermost first
    std::vector<Moved> moved_;
    QStringList keptChanges_;
    StepHook stepHook_;
    bool committed_ = false;
};
