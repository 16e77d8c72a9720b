#pragma once

#include <QString>
#include <QStringList>

// The folders a user shares, kept per user in "shares.xml" of the messaging
// configuration folder. Paths use "/" and end in "/".
namespace ShareFolders {

inline const QString FileName = QStringLiteral("shares.xml");
inline const QString RootName = QStringLiteral("Mivo_Sharedirs");

// Share states of a path (the tree's check images).
enum State { Inside = 0, NotShared = 1, Shared = 2 };

// The user's shared folders; empty when the file, the user or the paths are missing.
QStringList LoadSharedFolders(const QString& configFolder, const QString& user);
// Rewrites the user's element, keeping other users', through a temporary file.
bool SaveSharedFolders(const QString& configFolder, const QString& user, const QStringList& folders);
QString JoinSharePath(const QString& folder, const QString& name);
// With a trailing "/" added when missing.
QString FolderPath(const QString& path);
State ShareStateOf(const QStringList& shared, const QString& path);
// Shares `path`: folders inside it give way to it.
void AddShare(QStringList& shared, const QString& path);
// True when the canonical form of `path` lies inside a shared folder
// (symbolic links and ".." resolved), so a request cannot climb out.
bool IsSharedPath(const QStringList& shared, const QString& path);

} // namespace ShareFolders
