/*
 * Appends four entries to the menu, each wired to the function that shows its window. The object
 * names give code a handle on an entry that does not depend on its caption.
 */
#include "DirectoryMenu.h"

#include "TfrmBrowse.h"
#include "TfrmEntInfo.h"
#include "TfrmFindEnt.h"
#include "TfrmVCard.h"

#include <QAction>
#include <QMenu>

void AddDirectoryMenuItems(QMenu* tools)
{
    QAction* vcard = tools->addAction(QStringLiteral("我的资料"));
    vcard->setObjectName(QStringLiteral("mnuMyVCard"));
    // The menu is the connection's context, so the link ends with it; the lambda drops the checked
    // flag that the signal carries.
    QObject::connect(vcard, &QAction::triggered, tools, [] { ShowMyVCard(); });
    QAction* browser = tools->addAction(QStringLiteral("Mivo 浏览器"));
    browser->setObjectName(QStringLiteral("mnuBrowser"));
    QObject::connect(browser, &QAction::triggered, tools, [] { StartBrowser(QString()); });
    QAction* enterprise = tools->addAction(QStringLiteral("本企业信息"));
    enterprise->setObjectName(QStringLiteral("mnuMyEntInfo"));
    QObject::connect(enterprise, &QAction::triggered, tools, [] { ShowMyEntInfo(); });
    QAction* findEnterprise = tools->addAction(QStringLiteral("查找企业"));
    findEnterprise->setObjectName(QStringLiteral("mnuFindEnt"));
    QObject::connect(findEnterprise, &QAction::triggered, tools, [] { ShowFindEnt(); });
}
