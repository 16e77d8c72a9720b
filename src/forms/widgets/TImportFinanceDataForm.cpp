/*
 * Runs a wizard of three pages held in a stack: a choice page with a tree of software names, a
 * preview table and a closing page. Execute builds the dialog, fills the preview from the
 * statement names it was given and blocks until the user finishes or cancels. The next and back
 * buttons move through ShowPage, which sets the page and the state of both buttons. No financial
 * data passes through: the preview amounts are fixed text, and the dialog's result is not handed
 * to the caller.
 */
#include "TImportFinanceDataForm.h"

#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Nothing is read or imported by this version; its pages say so rather than
// claim a read or an import.
const QString kUnsupported = QStringLiteral("抱歉，该版本不支持该功能");

// The list member only refers to the array made from its braces and does not own it. That array
// lives as long as the static table below; a copied Family would still point into it.
struct Family {
    const char* name;
    std::initializer_list<const char*> products;
};

// Each entry becomes a top node of the tree and its names become the children, in the order
// written here. The texts are decoded with fromUtf8, so the source has to be compiled with UTF-8
// narrow strings.
const Family kSoftware[] = {
    {"用友财务",
     {"用友UFERP\\财务通8.2以上SQL Server版", "用友UFERP8.1 Access版", "用友V7.x", "用友6.03", "用友NC财务",
      "用友NC财务SQL Server", "用友V9.0 Web版"}},
    {"安易财务", {"安易2000及R9", "安易3.x", "安易3.0早期版本", "安易V5 Access版", "安易V6 SQL Server"}},
    {"金碟财务", {"金碟k3 SQL Server", "金碟2000 XP Access版", "金碟6.x-7.0 Access版"}},
    {"SAP/ORACLE财务", {"ORACLE财务", "SAP财务导出数据", "SAP/R3", "SAP_Business_One"}},
    {"新大中财务", {"新大中4.x", "新大中公共财政7.0", "新大中A3 I6 ERP"}},
    {"金算盘财务", {"金算盘6i Access版", "金算盘8e Oracle版"}},
    {"速达财务", {"速达标准版", "速达企业版"}},
    {"管家婆财务", {"管家婆财务", "管家婆分销ERPV3"}},
    {"小蜜蜂财务", {"小蜜蜂财务4.x及以下", "小蜜蜂财务2006"}},
    {"灵狐财务", {"灵狐财务Access版", "灵狐财务SQL Server版"}},
    {"博科财务", {"博科B8财务", "博科9000财务"}},
    {"电信财务", {"电信新逸WFS70"}},
    {"南北天地财务", {"南北天地财务5.x", "南北天地财务6.x"}},
};

// Builds a page with the text above the body. Adding the body to the layout makes the page its
// parent, so whatever parent it was created with no longer matters. Without a body a stretch takes
// the free space and keeps the text at the top.
QWidget* page(QWidget* parent, const QString& text, QWidget* body)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    auto* label = new QLabel(text, widget);
    label->setObjectName(QStringLiteral("lblPage"));
    label->setWordWrap(true);
    layout->addWidget(label);
    if (body)
        layout->addWidget(body, 1);
    else
        layout->addStretch();
    return widget;
}

} // namespace

TImportFinanceDataForm::TImportFinanceDataForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportFinanceDataForm"));
    setWindowTitle(QStringLiteral("导入财务数据"));
    resize(640, 420);

    // Page 0: where the data would come from.
    auto* choose = new QWidget(this);
    auto* chooseLayout = new QVBoxLayout(choose);
    chooseLayout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    const struct {
        const char* name;
        const char* caption;
    } pageButtons[] = {{"btnSelectFile", "选择财务数据文件"},
                       {"btnSearch", "搜索本机安装了那种财务软件"},
                       {"btnOnlineHelp", "在线协助"},
                       {"btnFindSoftware", "软件名称检索"}};
    // The object name decides which handler a button gets, so a name changed in the table has to
    // be changed in the comparisons below as well.
    for (const auto& b : pageButtons) {
        auto* button = new QPushButton(QString::fromUtf8(b.caption), choose);
        button->setObjectName(QLatin1String(b.name));
        buttons->addWidget(button);
        if (QLatin1String(b.name) == QLatin1String("btnSelectFile"))
            connect(button, &QPushButton::clicked, this, &TImportFinanceDataForm::btnSelectFileClick);
        else if (QLatin1String(b.name) == QLatin1String("btnSearch"))
            connect(button, &QPushButton::clicked, this, &TImportFinanceDataForm::btnSearchClick);
    }
    chooseLayout->addLayout(buttons);
    auto* search = new QLineEdit(choose);
    search->setObjectName(QStringLiteral("edtSoftware"));
    chooseLayout->addWidget(search);
    tree_ = new QTreeWidget(choose);
    tree_->setObjectName(QStringLiteral("tvSoftware"));
    tree_->setHeaderHidden(true);
    const QIcon familyIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon productIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const Family& family : kSoftware) {
        auto* top = new QTreeWidgetItem(tree_, QStringList{QString::fromUtf8(family.name)});
        top->setIcon(0, familyIcon);
        for (const char* product : family.products)
            (new QTreeWidgetItem(top, QStringList{QString::fromUtf8(product)}))->setIcon(0, productIcon);
    }
    // Comes after the loop because it expands only the items that already exist.
    tree_->expandAll();
    chooseLayout->addWidget(tree_, 1);

    // Created before the pages, since it is handed to the second page as its body. It stays
    // reachable through preview_ so that FillPreview can fill it after construction.
    preview_ = new QTreeWidget(this);
    preview_->setObjectName(QStringLiteral("lvPreview"));
    preview_->setHeaderLabels({QStringLiteral("报表"), QStringLiteral("数据项"), QStringLiteral("财务数据")});
    preview_->setRootIsDecorated(false);
    preview_->setSelectionBehavior(QAbstractItemView::SelectRows);
    preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview_->setAlternatingRowColors(true);
    preview_->header()->resizeSection(0, 220);
    preview_->header()->resizeSection(1, 180);

    pages_ = new QStackedWidget(this);
    // The order of these three calls fixes the page indexes that ShowPage relies on: 0 for the
    // choice, 1 for the preview and 2 for the closing text.
    pages_->addWidget(page(this, QStringLiteral("您可以选择从文件中导入（必须符合财务数据格式）。"), choose));
    pages_->addWidget(page(this, kUnsupported, preview_));
    pages_->addWidget(page(this, kUnsupported, nullptr));

    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(96, 96));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    btnPrior_ = new QPushButton(QStringLiteral("上一步"), this);
    btnPrior_->setObjectName(QStringLiteral("btnPrior"));
    btnNext_ = new QPushButton(QStringLiteral("下一步"), this);
    btnNext_->setObjectName(QStringLiteral("btnNext"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnPrior_, &QPushButton::clicked, this, &TImportFinanceDataForm::btnPriorClick);
    connect(btnNext_, &QPushButton::clicked, this, &TImportFinanceDataForm::btnNextClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* body = new QHBoxLayout;
    body->addWidget(picture);
    body->addWidget(pages_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnPrior_);
    bottom->addWidget(btnNext_);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(bottom);
    // Must come last: it uses the stack and both buttons, and it sets page_ and the first button
    // state.
    ShowPage(0);
}

void TImportFinanceDataForm::Execute(const QStringList& statements, QWidget* parent)
{
    // The dialog lives on the stack, which works because exec returns only once it is closed. The
    // preview is filled before exec so that it is ready when the user reaches page 1.
    TImportFinanceDataForm wizard(parent);
    wizard.FillPreview(statements);
    wizard.exec();
}

void TImportFinanceDataForm::FillPreview(const QStringList& statements)
{
    // Cleared first, so a second call replaces the rows instead of adding to them.
    preview_->clear();
    for (const QString& statement : statements) {
        // Each statement is paired with each preview item: two statements and three items would
        // give six rows, grouped by statement. An empty statement list leaves the table empty.
        for (const char* item : kPreviewItems)
            new QTreeWidgetItem(preview_, QStringList{statement, QString::fromUtf8(item), QStringLiteral("0.00")});
    }
}

void TImportFinanceDataForm::ShowPage(int page)
{
    // Moving on from page 2 asks for page 3, which does not exist and stands for finishing. The
    // return keeps page_ and the stack at their last real index.
    if (page >= 3) {
        accept();
        return;
    }
    page_ = page;
    pages_->setCurrentIndex(page);
    // Going back is possible from the preview only. Page 0 has nothing before it, and the closing
    // page can only be finished or cancelled.
    btnPrior_->setEnabled(page == 1);
    btnNext_->setText(page == 2 ? QStringLiteral("完成") : QStringLiteral("下一步"));
}

void TImportFinanceDataForm::btnNextClick()
{
    // Starting from 0, three clicks ask for pages 1, 2 and 3, and the last of them accepts the
    // dialog.
    ShowPage(page_ + 1);
}

void TImportFinanceDataForm::btnPriorClick()
{
    // There is no lower bound check here or in ShowPage; the button is enabled on page 1 alone, so
    // a click asks for page 0.
    ShowPage(page_ - 1);
}

void TImportFinanceDataForm::btnSearchClick()
{
    ZarnMessageBox::Show(this, QStringLiteral("本机没有找到任何财务软件"), QStringLiteral("提示信息"),
                         ZarnMessageBox::Icon::Information);
}

void TImportFinanceDataForm::btnSelectFileClick()
{
    // The choice is not used: nothing is read from the file.
    ZarnFileDialog::OpenFileName(this, QStringLiteral("选择财务数据文件"));
}
