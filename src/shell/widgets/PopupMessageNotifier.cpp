/*
 * Holds one callback for the whole program: setting another replaces it, and after an empty one
 * announcements do nothing.
 */
#include "PopupMessageNotifier.h"

namespace {
PopupMessageNotifier& notifier()
{
    static PopupMessageNotifier registered;
    return registered;
}
} // namespace

void SetPopupMessageNotifier(PopupMessageNotifier value)
{
    notifier() = std::move(value);
}

void NotifyPopupMessage(QWidget* owner, const QString& text, int iconIndex)
{
    if (notifier())
        notifier()(owner, text, iconIndex);
}
