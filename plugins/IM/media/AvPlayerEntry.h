#pragma once

#include <QString>

class EMediaFileError;
class QWidget;
class TAvPlayeForm;

// Received voice and video messages played in a host's panel. Files this
// system recorded play in the panel's player; another program's ".wav" or
// ".avi" goes to the desktop's handler, but only when the user asked for
// it: a mail that opens by itself never starts an outside program with a
// file its sender chose. Other files are ignored. All of them throw
// EMediaFileError ("无法播放文件", "无法识别的文件格式") for a file that
// cannot be read, after the panel was emptied.
void PlayMediaFile(const QString& file, QWidget* panel, bool userAsked);
void PlayWaveFile(const QString& file, QWidget* panel, bool userAsked);
void PlayAviFile(const QString& file, QWidget* panel, bool userAsked);
// A player for the file in the panel, shown and playing.
TAvPlayeForm* ShowAvPlayer(const QString& file, QWidget* panel);

// The host's error display for a file the player cannot use.
void ShowMediaFileError(QWidget* parent, const EMediaFileError& error);

namespace AvPlayerEntry {
// The instant-mail window's way to the player.
void InstallHooks();
} // namespace AvPlayerEntry
