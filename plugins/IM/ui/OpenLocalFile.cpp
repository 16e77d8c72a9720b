/*
 * Opens a local path through the desktop, or through a replacement opener when one is set, and
 * reports a refusal in a warning box before returning false.
 */
#include "OpenLocalFile.h"

#include "TModalGuard.h"
#include "ZarnMessageBox.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// Built at first use; an empty function selects the desktop's own opener.
std::function<bool(const QUrl&)>& testOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

} // namespace

void SetDesktopOpenerForTests(std::function<bool(const QUrl&)> opener)
{
    testOpener() = std::move(opener);
}

QString CannotOpenText(const QString& path)
{
    // The two-argument arg() fills both markers in one pass, so a file name that itself holds "%2"
    // is left as it is.
    return QStringLiteral("系统中没有能打开“%1”的程序，无法打开。\n文件保存在：%2")
        .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
}

bool OpenLocalFile(QWidget* parent, const QString& path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    if (testOpener() ? testOpener()(url) : QDesktopServices::openUrl(url))
        return true;
    const auto show = [&] {
        ZarnMessageBox::Show(parent, CannotOpenText(path), QStringLiteral("打开文件"), ZarnMessageBox::Icon::Warning);
    };
    // A messaging window may be closed by its peer while the box is open.
    if (parent)
        TModalGuard::Ask(parent, show);
    else
        show();
    return false;
}
