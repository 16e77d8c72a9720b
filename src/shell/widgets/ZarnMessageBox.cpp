/*
 * Shows message boxes through QMessageBox and remembers what each one asked. Show records the
 * request first, then either hands back a preset answer or runs a real modal box. The preset
 * answer and the records are file-level state without locks, shared by every caller, so calls
 * belong on the GUI thread.
 */
#include "ZarnMessageBox.h"

namespace {
std::optional<QMessageBox::StandardButton> g_nextAnswer;
std::optional<ZarnMessageBox::Record> g_lastShown;
QList<ZarnMessageBox::Record> g_shown;

QMessageBox::Icon qtIcon(ZarnMessageBox::Icon icon)
{
    switch (icon) {
    case ZarnMessageBox::Icon::None:
        return QMessageBox::NoIcon;
    case ZarnMessageBox::Icon::Information:
        return QMessageBox::Information;
    case ZarnMessageBox::Icon::Warning:
        return QMessageBox::Warning;
    case ZarnMessageBox::Icon::Error:
        return QMessageBox::Critical;
    case ZarnMessageBox::Icon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}
} // namespace

QMessageBox::StandardButton ZarnMessageBox::Show(QWidget* parent, const QString& text, const QString& caption,
                                                 Icon icon, QMessageBox::StandardButtons buttons)
{
    g_lastShown = Record{text, caption, icon};
    g_shown.append(*g_lastShown);
    if (g_nextAnswer) {
        const auto answer = *g_nextAnswer;
        // Cleared as it is used, so one preset serves one call; the next Show without a new preset
        // blocks in exec().
        g_nextAnswer.reset();
        return answer;
    }
    QMessageBox box(qtIcon(icon), caption, text, buttons, parent);
    return QMessageBox::StandardButton(box.exec());
}

void ZarnMessageBox::SetNextAnswer(QMessageBox::StandardButton answer)
{
    g_nextAnswer = answer;
}

std::optional<ZarnMessageBox::Record> ZarnMessageBox::LastShown()
{
    return g_lastShown;
}

void ZarnMessageBox::ClearLastShown()
{
    g_lastShown.reset();
    g_shown.clear();
}

QList<ZarnMessageBox::Record> ZarnMessageBox::Shown()
{
    return g_shown;
}
