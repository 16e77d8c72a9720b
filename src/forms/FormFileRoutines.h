#pragma once

#include <QDateTime>
#include <QString>

class TZarnGlobals;

// Folders and file names of templates and saved forms. Folders end in "/".

// The template folder of the installation.
QString GetTemplatePath(const TZarnGlobals& globals);
QString GetTemplatePath();

// The data folder of an account; empty for "-1". An ID that is not a plain
// folder name (a separator, "." or "..") is refused with TZarnException, so a
// row from outside can never point a path out of data/.
QString GetAccountDataPath(const TZarnGlobals& globals, const QString& accountId);
QString GetAccountDataPath(const QString& accountId);
// The data folder of the current account; empty while none is current.
QString GetCurrentAccountDataPath(const TZarnGlobals& globals);
QString GetCurrentAccountDataPath();

// "<name>_<begin yyyymmdd>_<end yyyymmdd>_<time hhnnss>.zfd".
QString MakeFormFileName(const QString& typeName, const QDateTime& begin, const QDateTime& end);
QString MakeFormFileName(const QString& typeName, const QDateTime& begin, const QDateTime& end, const QTime& now);

// The name MakeFormFileName gives at `now` when no file of that name exists
// in `folder`; otherwise the name of the next second that is free, so two
// forms of one type and period made within one second never share a file.
QString MakeFreeFormFileName(const QString& folder, const QString& typeName, const QDateTime& begin,
                             const QDateTime& end, const QTime& now);

// Copies a template into `folder` (created when missing) as a new form file
// and returns the bare name used. The copy never replaces an existing file:
// when another form takes the name first, the next free second is used.
// Throws TZarnException when the template is missing or cannot be copied.
QString CopyTemplateToNewForm(const QString& templateFile, const QString& folder, const QString& typeName,
                              const QDateTime& begin, const QDateTime& end, const QTime& now);

// Formats `pattern` with three texts (begin "yyyymmdd", end "yyyymmdd",
// taxpayer ID) as the "%s" conversions of a format string take them, then
// appends `suffix`. A pattern that three texts cannot satisfy (another
// conversion type, a fourth argument) gives an empty text.
QString FormatExportFileName(const QString& pattern, const QString& taxpayerId, const QString& suffix,
                             const QDateTime& begin, const QDateTime& end);

// True for a name that is a file of the folder it is put in: not empty, no
// separator, not "." or "..", no leading dot (no hidden file). Names made
// from patterns of templates or rows from outside pass here before use.
bool IsPlainFileName(const QString& name);
