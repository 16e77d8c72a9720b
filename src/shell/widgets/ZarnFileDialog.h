#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QLocale;
class QWidget;

// Every file dialog of the client goes through here, as message boxes go
// through ZarnMessageBox, so that tests can answer the next dialog with a
// path and see what it asked.
class ZarnFileDialog {
public:
    // Each returns the chosen path (or paths), or empty when the user cancels.
    // `filter` is Qt's form: "描述 (*.zip);;所有文件 (*)".
    static QString OpenFileName(QWidget* parent, const QString& caption, const QString& folder = {},
                                const QString& filter = {});
    static QStringList OpenFileNames(QWidget* parent, const QString& caption, const QString& folder = {},
                                     const QString& filter = {});
    static QString SaveFileName(QWidget* parent, const QString& caption, const QString& suggested = {},
                                const QString& filter = {});
    // The same with the filter the user chose: `selectedFilter` brings the
    // one to start with and receives the chosen one.
    static QString SaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                const QString& filter, QString* selectedFilter);
    // For a caller that asks itself, in its own words, whether an existing
    // file is replaced: the dialog does not ask as well.
    static QString SaveFileNameUnconfirmed(QWidget* parent, const QString& caption, const QString& suggested = {},
                                           const QString& filter = {});
    // One program to run: the dialog lists folders, executable files and
    // desktop entries under the filter's description.
    static QString OpenProgramName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& description);
    static QString ExistingFolder(QWidget* parent, const QString& caption, const QString& folder = {});

    // A file's size as the dialog's list shows it: "3 字节", "2.93 KB".
    static QString ShownSize(qint64 bytes, const QLocale& locale);

    // Tests: the next dialog is not shown but answered with `names` (an empty
    // list answers as a cancel). An open-one or save dialog takes the first.
    static void SetNextNames(const QStringList& names);
    static void SetNextName(const QString& name) { SetNextNames(name.isEmpty() ? QStringList{} : QStringList{name}); }
    // Tests: the filter the next answered save dialog reports as chosen.
    static void SetNextFilter(const QString& filter);

    enum class Kind { OpenFile, OpenFiles, SaveFile, Folder, OpenProgram };
    struct Record {
        Kind kind;
        QString caption;
        QString folder;   // start folder or suggested name
        QString filter;
        // A save dialog that asks itself before an existing file is replaced.
        bool confirmsOverwrite = false;
    };
    static std::optional<Record> LastShown();
    static void ClearLastShown();

private:
    static QString SaveDialog(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter,
                              QString* selectedFilter, bool confirmOverwrite);
};
