#pragma once

#include "TWpServerClient.h"

#include <QString>

class QWidget;

// How a window words the end of a working-paper server exchange: the login
// refusals and the busy server differ between the windows.
struct TWpServerWording {
    const char* NotConfigured;  // "-111"
    const char* BadPassword;    // "-222"
    const char* Refused;        // "-333"
    const char* Busy;
    // "系统连接服务器失败" follows the busy message.
    bool FailureAfterBusy;
};

// The backup, restore and server data window's wording, and the rights window's.
extern const TWpServerWording kTransFormWording;
extern const TWpServerWording kRightsFormWording;

// Shows the message of a failed connection or login (none for an unknown
// reply); every message has the caption "提示".
void ReportWpLogin(QWidget* owner, TWpLogin login, const TWpServerWording& wording);
// Shows the busy and failure messages and throws TSilentAbort.
[[noreturn]] void ReportWpBreak(QWidget* owner, bool busy, const TWpServerWording& wording);
// A download's file: its path, or empty (after "文件不存在" for a missing
// file, after the login messages for a refused login); TSilentAbort after
// the messages when the exchange broke.
QString DownloadedFile(QWidget* owner, const TWpOutcome& out, const TWpServerWording& wording);
