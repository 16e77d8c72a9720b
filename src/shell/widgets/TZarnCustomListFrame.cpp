/*
 * Builds the common look of a list page by stacking a title bar, a button row and a query strip
 * above the base frame's client panel, which the grid fills. Button clicks go to virtual methods
 * that do nothing until a subclass overrides them. When the base frame turns active it calls
 * Activated, which reloads the bound model and decides whether the title bar is shown.
 */
#include "TZarnCustomListFrame.h"

#include "TZarnQueryModel.h"
#include "TZarnSytemConfig.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QToolButton* flatButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setAutoRaise(true);
    button->setFixedWidth(85);
    return button;
}
} // namespace

// The grid can be parented to pnlClient() here because the base constructor has already created
// that panel.
TZarnCustomListFrame::TZarnCustomListFrame(QWidget* parent)
    : TZarnCustomFrame(parent), pnlTitle_(new QWidget(this)), lblListTitle_(new QLabel(pnlTitle_)),
      btnQuery_(new QPushButton(QStringLiteral("查询"), this)), gridMain_(new QTableView(pnlClient()))
{
    pnlTitle_->setObjectName(QStringLiteral("pnlTitle"));
    pnlTitle_->setFixedHeight(25);
    pnlTitle_->setAutoFillBackground(true);
    // The #pnlTitle selector limits the background to this panel; a rule without a selector would
    // also apply to the child label.
    pnlTitle_->setStyleSheet(QStringLiteral("#pnlTitle { background: rgb(88, 138, 223); }"));
    lblListTitle_->setObjectName(QStringLiteral("lblListTitle"));
    QFont titleFont = lblListTitle_->font();
    titleFont.setBold(true);
    titleFont.setPointSize(11);
    lblListTitle_->setFont(titleFont);
    lblListTitle_->setStyleSheet(QStringLiteral("color: white;"));
    auto* titleLayout = new QHBoxLayout(pnlTitle_);
    titleLayout->setContentsMargins(6, 0, 6, 0);
    titleLayout->addWidget(lblListTitle_, 0, Qt::AlignVCenter);

    auto* pnlButton = new QWidget(this);
    pnlButton->setObjectName(QStringLiteral("pnlButton"));
    pnlButton->setFixedHeight(30);
    pnlButton->setStyleSheet(QStringLiteral("#pnlButton { background: white; }"));
    auto* add = flatButton(QStringLiteral("新建表单"), "sbtnAddItem", pnlButton);
    auto* edit = flatButton(QStringLiteral("编辑表单"), "sbtnEditItem", pnlButton);
    auto* remove = flatButton(QStringLiteral("删除表单"), "sbtnDeleteItem", pnlButton);
    auto* buttonLayout = new QHBoxLayout(pnlButton);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(0);
    buttonLayout->addWidget(add);
    buttonLayout->addWidget(edit);
    buttonLayout->addWidget(remove);
    buttonLayout->addStretch();
    // Calling through a lambda resolves the virtual method at click time, so the subclass's
    // version runs even though the base constructor connects it.
    connect(add, &QToolButton::clicked, this, [this] { AddItem(); });
    connect(edit, &QToolButton::clicked, this, [this] { EditItem(); });
    connect(remove, &QToolButton::clicked, this, [this] { DeleteItem(); });

    auto* pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFixedHeight(33);
    btnQuery_->setObjectName(QStringLiteral("btnQuery"));
    auto* topLayout = new QHBoxLayout(pnlTop);
    topLayout->setContentsMargins(4, 2, 4, 2);
    topLayout->addStretch();
    // The layout moves btnQuery_ from the frame into pnlTop. Its clicked signal is left
    // unconnected for the subclass.
    topLayout->addWidget(btnQuery_);

    gridMain_->setObjectName(QStringLiteral("gridMain"));
    gridMain_->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridMain_->setSelectionMode(QAbstractItemView::SingleSelection);
    gridMain_->verticalHeader()->hide();
    gridMain_->horizontalHeader()->setStretchLastSection(true);
    // A widget holds one layout at a time, so a subclass adding controls around the grid has to
    // use this one rather than install another.
    auto* clientLayout = new QVBoxLayout(pnlClient());
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(gridMain_);

    // Title, buttons and query strip stand above the client panel.
    auto* frameLayout = static_cast<QVBoxLayout*>(layout());
    // The cast relies on the base constructor having installed a QVBoxLayout. Inserting at 0, 1
    // and 2 moves the client panel to index 3, below fixed heights of 25, 30 and 33, 88 pixels in
    // total; as the only stretched item, it takes the remaining height.
    frameLayout->insertWidget(0, pnlTitle_);
    frameLayout->insertWidget(1, pnlButton);
    frameLayout->insertWidget(2, pnlTop);
}

void TZarnCustomListFrame::Activated()
{
    // The cast gives null when no model is bound yet or the model is of another class, and the
    // reload is then skipped. An override of Activated must call this one to keep the reload.
    if (auto* model = qobject_cast<TZarnQueryModel*>(gridMain_->model()))
        model->Reload();
    const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
    // The title is hidden only if a configuration exists and its flag is set. The flag is read on
    // each activation, so a changed setting shows the next time the page becomes active.
    pnlTitle_->setVisible(!(config && config->Flag(ConfigKey::MultipleModuleTab)));
}
