#pragma once

class TJabberIBBController;
class TMediaContext;

// The serving side of in-band share requests ("getsharelist",
// "getsharefile"), with the same checks as over UDP: a contact in the
// unshare list is denied (iq "error" without code, "您没有获取该用户共享文件的权限"),
// a file request asks the user ("请求下载您共享的“…”文件，同意吗？", caption
// "请求同意"; a No is the 406 "用户拒绝请求") and is served only when the path
// lies inside a shared folder (a "\" in it reads as "/"). Every refusal is
// an iq "error" under the request's id carrying its sid. The question runs
// from a queued call, never inside the packet dispatch.
namespace TIBBShareServer {

// Puts the two handlers on `controller`; they do nothing once `context` is gone.
void Install(TMediaContext& context, TJabberIBBController& controller);

} // namespace TIBBShareServer
