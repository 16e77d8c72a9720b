#pragma once

#include "SystemErrorText.h"
#include "TZarnException.h"

#include <QDir>
#include <QString>

// A file that could not be written: the box names it and the reason, the
// system's in the program's words ("磁盘已满").
class TFileWriteError : public TZarnException {
public:
    // `reason`: a file device's errorString() or a reason already in the
    // program's words.
    TFileWriteError(const QString& file, const QString& reason)
        : TFileWriteError(QStringLiteral("无法写入文件“%1”：%2"), file, reason)
    {
    }
    // The same for another step than a write ("无法创建文件夹“%1”：%2"):
    // `text` takes the path as %1 and the reason as %2.
    TFileWriteError(const QString& text, const QString& file, const QString& reason)
        : TZarnException(text.arg(QDir::toNativeSeparators(file), SystemErrorText(reason))), file_(file),
          reason_(SystemErrorText(reason))
    {
    }
    const QString& File() const { return file_; }
    // The reason alone, in the program's words.
    const QString& Reason() const { return reason_; }

private:
    QString file_;
    QString reason_;
};
