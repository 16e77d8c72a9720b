#include "ZarnFileDialog.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace {
std::optional<QStringList> g_nextNames;
std::optional<ZarnFileDialog::Record> g_lastShown;
std::optional<QString> g_nextFilter;

// Records the dialog and, when a test queued an answer, hands it over.
std::optional<QStringList> TakeAnswer(ZarnFileDialog::Kind kind, const QString& caption, const QString& folder,
                                      const QString& filter)
{
    g_lastShown = ZarnFileDialog::Record{kind, caption, folder, filter};
    if (!g_nextNames)
        return std::nullopt;
    auto names = std::move(*g_nextNames);
    g_nextNames.reset();
    return names;
}

// Folders, executable files and desktop entries; nothing else.
class ProgramFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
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
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QStringList ZarnFileDialog::OpenFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                          const QString& filter)
{
    if (auto answer = TakeAnswer(Kind::OpenFiles, caption, folder, filter))
        return *answer;
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}

QString ZarnFileDialog::SaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                     const QString& filter)
{
    if (auto answer = TakeAnswer(Kind::SaveFile, caption, suggested, filter))
        return First(*answer);
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

QString ZarnFileDialog::SaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                     const QString& filter, QString* selectedFilter)
{
    if (auto answer = TakeAnswer(Kind::SaveFile, caption, suggested, filter)) {
        if (g_nextFilter && selectedFilter)
            *selectedFilter = *g_nextFilter;
        g_nextFilter.reset();
        return First(*answer);
    }
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter, selectedFilter);
}

void ZarnFileDialog::SetNextFilter(const QString& filter)
{
    g_nextFilter = filter;
}

QString ZarnFileDialog::OpenProgramName(QWidget* parent, const QString& caption, const QString& folder,
                                        const QString& description)
{
    const QString filter = description + QStringLiteral(" (*)");
    if (auto answer = TakeAnswer(Kind::OpenProgram, caption, folder, filter))
        return First(*answer);
    // The name filter cannot tell executables apart: a proxy model does,
    // which needs Qt's own dialog rather than the desktop's.
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setProxyModel(new ProgramFilter(&dialog));
    return dialog.exec() == QDialog::Accepted ? First(dialog.selectedFiles()) : QString();
}

QString ZarnFileDialog::ExistingFolder(QWidget* parent, const QString& caption, const QString& folder)
{
    if (auto answer = TakeAnswer(Kind::Folder, caption, folder, {}))
        return First(*answer);
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}

void ZarnFileDialog::SetNextNames(const QStringList& names)
{
    g_nextNames = names;
}

std::optional<ZarnFileDialog::Record> ZarnFileDialog::LastShown()
{
    return g_lastShown;
}

void ZarnFileDialog::ClearLastShown()
{
    g_lastShown.reset();
}
