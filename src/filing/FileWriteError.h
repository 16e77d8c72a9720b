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
        : TZarnException(
              QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(file), SystemErrorText(reason))),
          file_(file)
    {
    }
    const QString& File() const { return file_; }

private:
    QString file_;
};
