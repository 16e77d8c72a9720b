/*
 * Plays received recordings inside a panel that the host supplies. A file passes from its
 * extension to its detected kind. The system's own recordings get a new player in the emptied
 * panel, and foreign ones go to the desktop only on the user's request. InstallHooks connects this
 * path to the mail windows, and an EMediaFileError thrown on the way ends there as a message box.
 */
#include "AvPlayerEntry.h"

#include "InstantFormTexts.h"
#include "MediaFileError.h"
#include "MediaFileKind.h"
#include "OpenLocalFile.h"
#include "TAvPlayeForm.h"
#include "TMivoWindows.h"
#include "ZarnMessageBox.h"

#include <QFileInfo>

namespace {

// A previous player (or whatever the panel held) goes, and the panel is
// hidden until a new player shows it.
void FreePanel(QWidget* panel)
{
    // Only direct children are listed, because deleting one also deletes its descendants and a
    // recursive list would then hold dangling pointers.
    for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    panel->hide();
}

void PlayRecording(const QString& file, QWidget* panel, bool userAsked)
{
    // The panel is emptied before the kind is read, so an exception from that step leaves it empty
    // and hidden, with no old player still running.
    FreePanel(panel);
    switch (MediaFileKindOf(file)) {
    case TMediaFileKind::OwnSound:
    case TMediaFileKind::OwnVideo:
        ShowAvPlayer(file, panel);
        break;
    case TMediaFileKind::Foreign:
        // Handing a received file to an outside program is the user's
        // decision: a mail opened on arrival never does it.
        if (userAsked)
            OpenLocalFile(panel->window(), file);
        break;
    case TMediaFileKind::Ignore:
        break;
    }
}

} // namespace

void PlayMediaFile(const QString& file, QWidget* panel, bool userAsked)
{
    // Only the part after the last dot counts, in either case: "a.b.wav" gives "WAV". Any other
    // extension returns with the panel untouched.
    const QString extension = QFileInfo(file).suffix().toUpper();
    if (extension == QLatin1String("SQA") || extension == QLatin1String("WAV"))
        PlayWaveFile(file, panel, userAsked);
    else if (extension == QLatin1String("AVI"))
        PlayAviFile(file, panel, userAsked);
}

void PlayWaveFile(const QString& file, QWidget* panel, bool userAsked)
{
    PlayRecording(file, panel, userAsked);
}

void PlayAviFile(const QString& file, QWidget* panel, bool userAsked)
{
    PlayRecording(file, panel, userAsked);
}

TAvPlayeForm* ShowAvPlayer(const QString& file, QWidget* panel)
{
    auto* player = new TAvPlayeForm(file);
    player->EmbedIn(panel);
    player->show();
    player->Play();
    return player;
}

void ShowMediaFileError(QWidget* parent, const EMediaFileError& error)
{
    ZarnMessageBox::Show(parent ? parent->window() : nullptr, error.Message(), InstantText::ErrorCaption,
                         ZarnMessageBox::Icon::Error);
}

namespace AvPlayerEntry {

void InstallHooks()
{
    // The hooks are copied, one is replaced and the set is put back, so the other hooks stay as
    // they were.
    TMivoWindows::TMediaHooks hooks = TMivoWindows::Install().MediaHooks();
    hooks.PlayMediaFile = [](const QString& file, QWidget* panel, bool userAsked) {
        if (!panel)
            return;
        try {
            ::PlayMediaFile(file, panel, userAsked);
        } catch (const EMediaFileError& error) {
            ShowMediaFileError(panel, error);
        }
    };
    TMivoWindows::Install().SetMediaHooks(std::move(hooks));
}

} // namespace AvPlayerEntry
