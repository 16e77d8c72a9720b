#include "NetworkErrorText.h"

QString NetworkErrorText(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
        return {};
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    // A streamed request whose connection closed before the answer: Qt
    // would send it again and cannot.
    case QNetworkReply::ContentReSendError:
        return QStringLiteral("网络连接中断");
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return QStringLiteral("无法连接服务器（服务器拒绝连接）");
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return QStringLiteral("找不到服务器");
    // A transfer timeout ends the reply as cancelled: the stall, not the user.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("网络连接超时");
    default:
        return QStringLiteral("网络连接出错（代码 %1）").arg(int(error));
    }
}
