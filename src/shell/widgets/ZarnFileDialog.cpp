#include "ZarnFileDialog.h"

#include <QFileDialog>

namespace {
std::optional<QStringList> g_nextNames;
std::optional<ZarnFileDialog::Record> g_lastShown;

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
