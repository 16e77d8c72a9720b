#pragma once

#include <QNetworkReply>
#include <QString>

// Why a network exchange failed, in the words of the program's boxes: one
// table for every road that fetches from a server (the package service, an
// HTTP download, a service call), so that one cut reads the same whichever
// road it met.
//   dropped   the connection was cut after it was made     网络连接中断
//   refused   nothing listens there (the server not running) 无法连接服务器（服务器拒绝连接）
//   not found the server's name resolves to nothing          找不到服务器
//   stalled   nothing came for the allowed time              网络连接超时
// anything else of the network is 网络连接出错, with Qt's code.
QString NetworkErrorText(QNetworkReply::NetworkError error);
