#pragma once

// Where the preferences file lives and the default layers under it: the
// branding file beside the program, the built-in defaults shipped with the
// client, and a few values computed at run time.

#include <QString>
#include <QStringList>

// The folder of the preferences file, ending in "/": the installation's
// messaging config folder (made when missing), or empty when only the
// current directory holds a preferences file.
QString GetUserConfigPath();
// True when the folder holds the preferences file. Otherwise, with `create`,
// makes the folder (with the folders above it) and answers whether a file can
// be created in it.
bool CheckPrefsFolder(const QString& folder, bool create);
// The user's documents folder, ending in "/".
QString GetMyDocumentsPath();
// The path with "$NAME", "${NAME}" and "%NAME%" environment references
// expanded; at most 1,023 characters.
QString ExpandEnvStr(const QString& path);

// The first of: the branding file's value, the built-in value, the run-time
// value, the empty text.
QString GetDefaultPref(const QString& key);
// The items of the list in the branding file, else in the built-in
// defaults; empty when neither has it.
QStringList GetDefaultStringList(const QString& key);

// (Re)reads the branding file from the program's folder and the built-in
// defaults. Done once on first use; again only when the branding changes.
void LoadDefaultPrefs();
