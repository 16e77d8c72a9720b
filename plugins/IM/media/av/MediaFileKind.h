#pragma once

#include <QString>

// What the player does with a received voice or video file.
enum class TMediaFileKind {
    Ignore,   // not a kind the player handles
    OwnSound, // a ".wav"/".sqa" of G.729 (tag 0), PCM or GSM 6.10: our player
    OwnVideo, // an ".avi" whose first video stream is named "Mivo XVID ENCODER"
    Foreign,  // any other ".wav" or ".avi": the desktop's handler, on request
};

// By the upper-case extension and the file's headers. Throws
// EMediaFileError ("无法播放文件", "无法识别的文件格式") for a ".wav",
// ".sqa" or ".avi" that cannot be opened or is no RIFF file of its kind.
TMediaFileKind MediaFileKindOf(const QString& path);
