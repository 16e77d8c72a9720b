#include "DirectoryMenu.h"

#include "TfrmBrowse.h"
#include "TfrmVCard.h"

#include <QAction>
#include <QMenu>

void AddDirectoryMenuItems(QMenu* tools)
{
    QAction* vcard = tools->addAction(QStringLiteral("我的资料"));
    vcard->setObjectName(QStringLiteral("mnuMyVCard"));
    QObject::connect(vcard, &QAction::triggered, tools, [] { ShowMyVCard(); });
    QAction* browser = tools->addAction(QStringLiteral("Mivo 浏览器"));
    browser->setObjectName(QStringLiteral("mnuBrowser"));
    QObject::connect(browser, &QAction::triggered, tools, [] { StartBrowser(QString()); });
}
