/*
 * Decides what a clicked link may do and carries it out: Open follows the verdict of Classify,
 * asks if needed, then passes the link to the replacement opener if one is set, otherwise to the
 * desktop.
 */
#include "ChatLinks.h"

#include "ZarnMessageBox.h"

#include <QDesktopServices>

namespace {
std::function<void(const QUrl&)>& Opener()
{
    static std::function<void(const QUrl&)> opener;
    return opener;
}
} // namespace

ChatLinks::Action ChatLinks::Classify(const QUrl& url)
{
    // A relative address such as "page.html" has no scheme and is dropped without a question.
    if (!url.isValid() || url.scheme().isEmpty())
        return Action::Ignore;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"xmpp")
        return Action::Open;
    return Action::Ask;
}

bool ChatLinks::Open(QWidget* parent, const QUrl& url)
{
    switch (Classify(url)) {
    case Action::Ignore:
        return false;
    case Action::Ask: {
        const QString text = QStringLiteral("要打开这个链接吗?\n%1").arg(url.toDisplayString());
        // Any answer but Yes, such as closing the box, leaves the link unopened.
        if (ZarnMessageBox::Show(parent, text, QStringLiteral("确认"), ZarnMessageBox::Icon::Question,
                                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return false;
        break;
    }
    case Action::Open:
        break;
    }
    if (Opener())
        Opener()(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

void ChatLinks::SetOpener(std::function<void(const QUrl&)> opener)
{
    Opener() = std::move(opener);
}
