#pragma once

#include <QUrl>
#include <functional>

class QWidget;

// Links in a conversation come from the other side. Web, mail and
// messaging addresses open at once; any other scheme (a local file, a
// terminal session, ...) opens only after the user agreed.
namespace ChatLinks {
enum class Action { Open, Ask, Ignore };
Action Classify(const QUrl& url);
// Opens the link as Classify says, asking with a "确认" question.
// Whether it was handed to the desktop.
bool Open(QWidget* parent, const QUrl& url);
// Tests: where opened links go instead of the desktop; nullptr restores it.
void SetOpener(std::function<void(const QUrl&)> opener);
} // namespace ChatLinks
