#pragma once

#include <QString>
#include <stdexcept>

// Texts the player shows for a recording it cannot use.
namespace MediaFileText {
inline const QString CannotPlay = QStringLiteral("无法播放文件");
inline const QString Unrecognised = QStringLiteral("无法识别的文件格式");
} // namespace MediaFileText

// A voice or video file that cannot be opened or read; the message is one
// of MediaFileText and is what the user sees.
class EMediaFileError : public std::runtime_error
{
public:
    explicit EMediaFileError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};
