#pragma once

#include <QString>

class TJabberIBBController;
class TMediaContext;
class TXMLTag;

// Answers iq "set" stanzas in "jabber:iq:oob": share requests over HTTP
// (a `task` child) and URL offers dispatched by their URL's prefix.
void OOBRequestCallback(TMediaContext& context, TJabberIBBController& ibb, TXMLTag& packet);

// An iq "error" with code 406 "用户拒绝请求".
void RefuseOOBRequest(TMediaContext& context, const QString& to, const QString& id);
// An iq "error" without code "您没有获取该用户共享文件的权限".
void DenyOOBShareRequest(TMediaContext& context, const QString& to, const QString& id);
// The URL of the own share list, or of a shared file, published for one
// fetch on the file server.
void SendShareListURL(TMediaContext& context, const QString& to, const QString& id, const QString& file);
void SendShareFileURL(TMediaContext& context, const QString& to, const QString& id, const QString& file);
