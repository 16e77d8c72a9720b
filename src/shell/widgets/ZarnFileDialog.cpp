/*
 * Asks the user for files, programs or folders through QFileDialog, and shows the listing in the
 * program's locale. Each dialog function first calls TakeAnswer, which records the request for
 * LastShown and hands over names queued by SetNextNames in place of a dialog. Without a queued
 * answer the function sets up a QFileDialog and Run executes it. An empty string or list means
 * that nothing was chosen. The queue and the record are process-wide and have no lock, so they
 * belong to the GUI thread, like the dialogs.
 */
#include "ZarnFileDialog.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <iterator>

namespace {
// Optional, so that a queued empty list, which plays a cancelled dialog, differs from nothing
// queued.
std::optional<QStringList> g_nextNames;
std::optional<ZarnFileDialog::Record> g_lastShown;
// Cleared only when SaveDialog takes a queued answer; open and folder dialogs leave it waiting.
std::optional<QString> g_nextFilter;

// Records the dialog and, when a test queued an answer, hands it over.
std::optional<QStringList> TakeAnswer(ZarnFileDialog::Kind kind, const QString& caption, const QString& folder,
                                      const QString& filter, bool confirmsOverwrite = false)
{
    // Recorded before the queue is looked at, so LastShown also describes dialogs that are really
    // shown.
    g_lastShown = ZarnFileDialog::Record{kind, caption, folder, filter, confirmsOverwrite};
    if (!g_nextNames)
        return std::nullopt;
    auto names = std::move(*g_nextNames);
    // Moving the list out leaves the optional engaged, so without the reset the next dialog would
    // be answered as well. One queued answer serves one dialog.
    g_nextNames.reset();
    return names;
}

// Qt's own dialog lists sizes, types and dates in the desktop's locale
// (often "C": "15 Dec", "KiB", "Folder"). The list shows them in the
// program's locale instead, and sorting stays the file model's own, by
// size and date rather than by the texts shown.
class FileListing : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        // The name column and the other roles, such as icons and alignment, stay as the model
        // gives them.
        if (role != Qt::DisplayRole || !files || index.column() == 0)
            return QSortFilterProxyModel::data(index, role);
        // The file model understands only its own indexes, so the proxy's index is mapped before
        // any call on it.
        const QModelIndex source = mapToSource(index);
        const QLocale locale;
        // The columns are those of QFileSystemModel: name, size, type, date. Folders get a blank
        // size.
        switch (index.column()) {
        case 1:
            return files->isDir(source) ? QString() : ZarnFileDialog::ShownSize(files->size(source), locale);
        case 2:
            if (files->isDir(source))
                return QStringLiteral("文件夹");
            // A file's type text comes from the model, through the call below.
            break;
        case 3: return locale.toString(files->lastModified(source), QLocale::ShortFormat);
        }
        return QSortFilterProxyModel::data(index, role);
    }

    // Handed to the file model, whose order the proxy then follows. The base class would compare
    // display texts, where "10" comes before "2".
    void sort(int column, Qt::SortOrder order) override
    {
        if (sourceModel())
            sourceModel()->sort(column, order);
    }
};

// Folders, executable files and desktop entries; nothing else.
class ProgramFilter : public FileListing {
    Q_OBJECT
public:
    using FileListing::FileListing;

protected:
    // Folders are kept so that the user can walk through them. Desktop entries are matched by
    // suffix in any letter case, since they often lack the execute permission.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || info.isExecutable() ||
               info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0;
    }
};

// Shows the dialog with the program's listing (the desktop's own dialog,
// where one is used, lists in its own way) and returns the chosen paths.
QStringList Run(QFileDialog& dialog, QAbstractProxyModel* listing = nullptr)
{
    // The listing has the dialog as its parent and is deleted with it, so callers must give their
    // own listing the same parent.
    dialog.setProxyModel(listing ? listing : new FileListing(&dialog));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

QString First(const QStringList& names)
{
    return names.isEmpty() ? QString() : names.first();
}
} // namespace

QString ZarnFileDialog::OpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                     const QString& filter)
{
    if (auto answer = TakeAnswer(Kind::OpenFile, caption, folder, filter))
        return First(*answer);
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return First(Run(dialog));
}

QStringList ZarnFileDialog::OpenFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                          const QString& filter)
{
    if (auto answer = TakeAnswer(Kind::OpenFiles, caption, folder, filter))
        return *answer;
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    return Run(dialog);
}

QString ZarnFileDialog::SaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                     const QString& filter)
{
    return SaveFileName(parent, caption, suggested, filter, nullptr);
}

QString ZarnFileDialog::SaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                     const QString& filter, QString* selectedFilter)
{
    return SaveDialog(parent, caption, suggested, filter, selectedFilter, true);
}

QString ZarnFileDialog::SaveFileNameUnconfirmed(QWidget* parent, const QString& caption, const QString& suggested,
                                                const QString& filter)
{
    return SaveDialog(parent, caption, suggested, filter, nullptr, false);
}

// Behind all the save functions. selectedFilter may be null; otherwise it carries the filter to
// start with in, and the one the user chose out.
QString ZarnFileDialog::SaveDialog(QWidget* parent, const QString& caption, const QString& suggested,
                                   const QString& filter, QString* selectedFilter, bool confirmOverwrite)
{
    if (auto answer = TakeAnswer(Kind::SaveFile, caption, suggested, filter, confirmOverwrite)) {
        if (g_nextFilter && selectedFilter)
            *selectedFilter = *g_nextFilter;
        // Dropped even when the caller passed no selectedFilter, so that it cannot turn up in a
        // later save.
        g_nextFilter.reset();
        return First(*answer);
    }
    QFileDialog dialog(parent, caption, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt's option is the negative one, hence the inversion.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    const QString name = First(Run(dialog));
    // A cancelled dialog leaves the caller's filter as it was.
    if (selectedFilter && !name.isEmpty())
        *selectedFilter = dialog.selectedNameFilter();
    return name;
}

void ZarnFileDialog::SetNextFilter(const QString& filter)
{
    g_nextFilter = filter;
}

QString ZarnFileDialog::OpenProgramName(QWidget* parent, const QString& caption, const QString& folder,
                                        const QString& description)
{
    // The pattern lets every name through, because ProgramFilter does the choosing; the
    // description is only the caption shown for it.
    const QString filter = description + QStringLiteral(" (*)");
    if (auto answer = TakeAnswer(Kind::OpenProgram, caption, folder, filter))
        return First(*answer);
    // The name filter cannot tell executables apart: a proxy model does,
    // which needs Qt's own dialog rather than the desktop's.
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return First(Run(dialog, new ProgramFilter(&dialog)));
}

QString ZarnFileDialog::ExistingFolder(QWidget* parent, const QString& caption, const QString& folder)
{
    if (auto answer = TakeAnswer(Kind::Folder, caption, folder, {}))
        return First(*answer);
    QFileDialog dialog(parent, caption, folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return First(Run(dialog));
}

// Steps are of 1024, with two decimals from KB upwards: 1023 stays in bytes, 1536 gives 1.50 KB,
// and 1048576 is 1024 KB, so it goes round the loop once and gives 1.00 MB.
QString ZarnFileDialog::ShownSize(qint64 bytes, const QLocale& locale)
{
    if (bytes < 1024)
        return locale.toString(bytes) + QStringLiteral(" 字节");
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    // The second condition keeps the index inside kUnits. The largest qint64 comes to about 8 EB,
    // the last unit.
    while (value >= 1024 && unit + 1 < int(std::size(kUnits))) {
        value /= 1024;
        ++unit;
    }
    return locale.toString(value, 'f', 2) + u' ' + QLatin1String(kUnits[unit]);
}

void ZarnFileDialog::SetNextNames(const QStringList& names)
{
    // Holds a single answer: a second call before a dialog replaces the first.
    g_nextNames = names;
}

std::optional<ZarnFileDialog::Record> ZarnFileDialog::LastShown()
{
    // Empty until a dialog is asked for, and again after ClearLastShown.
    return g_lastShown;
}

void ZarnFileDialog::ClearLastShown()
{
    g_lastShown.reset();
}

#include "ZarnFileDialog.moc"
