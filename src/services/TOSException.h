#pragma once

#include <QString>
#include <stdexcept>

// A failed call of an online service, as the user sees it.
class TOSException : public std::runtime_error {
public:
    TOSException() : TOSException(QStringLiteral("发生未知错误，确认网络连接是否正常，请稍后再试；")) {}
    explicit TOSException(const QString& text)
        : std::runtime_error((QStringLiteral("[服务错误]") + text).toStdString()),
          message_(QStringLiteral("[服务错误]") + text)
    {
    }
    const QString& Message() const { return message_; }

private:
    QString message_;
};
