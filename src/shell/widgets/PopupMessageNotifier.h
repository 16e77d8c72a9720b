#pragma once

#include <QString>
#include <functional>

class QWidget;

// Where short announcements of the client go (a pop-up message near the
// tray). The program registers the window that shows them at start-up;
// without one an announcement is dropped.
using PopupMessageNotifier = std::function<void(QWidget* owner, const QString& text, int iconIndex)>;

void SetPopupMessageNotifier(PopupMessageNotifier notifier);
// Hands the text to the registered notifier; iconIndex -1 is no icon.
void NotifyPopupMessage(QWidget* owner, const QString& text, int iconIndex = -1);
