#pragma once

#include <QString>

#include <functional>

class QWidget;
class TAvRecForm;
class TPrefController;

// Where the voice and video message recorder enters: the instant mail's
// "录制" makes one in its play panel.
namespace RecorderEntry {

// Recordings and the capture file live in the user's transfer folder: the
// program's own folder may not be writable.
QString RecordingFolder(const TPrefController& prefs);

// A recorder for attachment number `sequenceNo` as a child of `panel`;
// `onClose` learns whether the user added the recording and its file,
// after which the recorder frees itself.
TAvRecForm* CreateRecorder(TPrefController& prefs, QWidget* panel, int sequenceNo,
                           std::function<void(bool added, const QString& file)> onClose);

// Sets the instant mail's recorder hook (MainSession's preferences).
void InstallMailHooks();

} // namespace RecorderEntry
