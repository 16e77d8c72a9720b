/*
 * Creates the audio and video recorder for the instant mail and reports its result. The mail calls
 * the media hook, which takes the main session's preferences and passes the work to
 * CreateRecorder; the result comes back through the close callback.
 */
#include "RecorderEntry.h"

#include "IMConstants.h"
#include "TAvRecForm.h"
#include "TJabberSession.h"
#include "TMivoWindows.h"
#include "TPrefController.h"

namespace RecorderEntry {

QString RecordingFolder(const TPrefController& prefs)
{
    return prefs.GetString(IMConst::PrefXferPath);
}

TAvRecForm* CreateRecorder(TPrefController& prefs, QWidget* panel, int sequenceNo,
                           std::function<void(bool added, const QString& file)> onClose)
{
    auto* recorder = new TAvRecForm(prefs, RecordingFolder(prefs), panel);
    recorder->SetSequenceNo(sequenceNo);
    recorder->OnRecorderClose = [onClose = std::move(onClose)](TAvRecForm& form) {
        // Added needs both an OK result and a file name; OK without a file counts as not added.
        // The file is passed on in either case.
        const bool added = form.ModalResult() == TAvRecForm::ResultOk && !form.ResultFile().isEmpty();
        if (onClose)
            onClose(added, form.ResultFile());
        // Deferred, because the form is still running its own close callback here.
        form.deleteLater();
    };
    return recorder;
}

void InstallMailHooks()
{
    TMivoWindows::TMediaHooks hooks = TMivoWindows::Install().MediaHooks();
    hooks.CreateRecorder = [](QWidget* panel, int sequenceNo, std::function<void(bool, const QString&)> onClose) -> QWidget* {
        // Without a session there are no preferences to record with, so the mail must expect null.
        if (!MainSession)
            return nullptr;
        return CreateRecorder(MainSession->Prefs(), panel, sequenceNo, std::move(onClose));
    };
    TMivoWindows::Install().SetMediaHooks(std::move(hooks));
}

} // namespace RecorderEntry
