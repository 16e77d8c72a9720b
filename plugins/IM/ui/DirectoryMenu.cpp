#include "DirectoryMenu.h"

#include "TfrmVCard.h"

#include <QAction>
#include <QMenu>

void AddDirectoryMenuItems(QMenu* tools)
{
    QAction* vcard = tools->addAction(QStringLiteral("我的资料"));
    vcard->setObjectName(QStringLiteral("mnuMyVCard"));
    QObject::connect(vcard, &QAction::triggered, tools, [] { ShowMyVCard(); });
}
