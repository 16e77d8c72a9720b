/*
 * Browses the notes of one form through a tree of sheets and items, a list of notes and a text
 * box, with a web page on a second tab. PrepareGuide loads references_ when the form or the sheet
 * filter changes, and fillTree builds the tree from it. A click in the tree or a keyword search
 * fills the list, whose current row decides the text shown. Nodes and rows hold bare addresses of
 * notes in references_, so both widgets must be emptied before that collection is.
 */
#include "TFrmZarnFormGuide.h"

#include "ApplicationOwned.h"
#include "SystemConfigKey.h"
#include "TZarnCustomFrame.h"
#include "TZarnSytemConfig.h"
#include "ZarnClassRegistry.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QPointer<TFrmZarnFormGuide> g_guide;

// Where a node or row keeps its note.
constexpr int kReferenceRole = Qt::UserRole + 1;

// Reads the address that setReference stored in column 0. An item without one, such as a sheet
// node, yields a zero integer and therefore null, so callers have to test the result.
const TZarnFormReference* referenceOf(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<const TZarnFormReference*>(item->data(0, kReferenceRole).value<quintptr>())
                : nullptr;
}

// Stores the note's address as an integer, without owning the note. The argument must be a note
// held by references_, never a temporary, or the item would point at freed memory.
void setReference(QTreeWidgetItem* item, const TZarnFormReference& reference)
{
    item->setData(0, kReferenceRole, QVariant::fromValue(reinterpret_cast<quintptr>(&reference)));
}

} // namespace

TFrmZarnFormGuide::TFrmZarnFormGuide(QWidget* parent) : TZarnCustomForm(parent)
{
    setObjectName(QStringLiteral("TFrmZarnFormGuide"));
    setWindowTitle(QStringLiteral("填表指南"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(900, 600);

    pgcMain_ = new QTabWidget(this);
    pgcMain_->setObjectName(QStringLiteral("pgcMain"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pgcMain_);

    auto* guide = new QWidget(pgcMain_);
    guide->setObjectName(QStringLiteral("tabFormGuide"));
    auto* split = new QSplitter(Qt::Horizontal, guide);
    (new QHBoxLayout(guide))->addWidget(split);

    auto* items = new QGroupBox(QStringLiteral("报表项目"), split);
    items->setObjectName(QStringLiteral("cxGroupBox1"));
    tvForms_ = new QTreeWidget(items);
    tvForms_->setObjectName(QStringLiteral("TvForms"));
    tvForms_->setHeaderHidden(true);
    (new QVBoxLayout(items))->addWidget(tvForms_);

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* search = new QGroupBox(QStringLiteral("搜索"), right);
    search->setObjectName(QStringLiteral("cxGroupBox2"));
    auto* searchLayout = new QHBoxLayout(search);
    searchLayout->addWidget(new QLabel(QStringLiteral("关键字："), search));
    edText_ = new QLineEdit(search);
    edText_->setObjectName(QStringLiteral("EdText"));
    searchLayout->addWidget(edText_, 1);
    btnSearch_ = new QPushButton(QStringLiteral("搜索"), search);
    btnSearch_->setObjectName(QStringLiteral("BtnSearch"));
    searchLayout->addWidget(btnSearch_);
    rightLayout->addWidget(search);

    lvGuideList_ = new QTreeWidget(right);
    lvGuideList_->setObjectName(QStringLiteral("lvGuideList"));
    lvGuideList_->setRootIsDecorated(false);
    lvGuideList_->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("表单"), QStringLiteral("项目"),
                                   QStringLiteral("标题"), QStringLiteral("类别")});
    lvGuideList_->setColumnWidth(0, 48);
    lvGuideList_->setColumnWidth(3, 260);
    rightLayout->addWidget(lvGuideList_, 1);

    auto* contentRow = new QHBoxLayout;
    contentRow->addWidget(new QLabel(QStringLiteral("内容："), right));
    contentRow->addStretch();
    lblRelatedDiscuss_ = new QLabel(QStringLiteral("<a href=\"discuss\">查看相关讨论</a>"), right);
    lblRelatedDiscuss_->setObjectName(QStringLiteral("lblRelatedDiscuss"));
    contentRow->addWidget(lblRelatedDiscuss_);
    rightLayout->addLayout(contentRow);
    // Read-only: the note can be selected and copied, never typed into.
    mmContent_ = new QPlainTextEdit(right);
    mmContent_->setObjectName(QStringLiteral("mmContent"));
    mmContent_->setReadOnly(true);
    mmContent_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    rightLayout->addWidget(mmContent_, 1);
    // Only the right pane has a stretch factor, so extra width goes to the list and the text while
    // the tree keeps its size.
    split->setStretchFactor(1, 1);
    split->setSizes({260, 620});
    pgcMain_->addTab(guide, QStringLiteral("填表指南"));

    auto* online = new QWidget(pgcMain_);
    online->setObjectName(QStringLiteral("tab"));
    auto* onlineLayout = new QVBoxLayout(online);
    onlineLayout->setContentsMargins(0, 0, 0, 0);
    // The browser comes from the classes the program registered, so that
    // only a program that shows web pages carries the web engine.
    QWidget* browser = CreateFrameByClassName(QStringLiteral("TBrowserCommonFrame"), online, QString());
    // A missing frame and one of another class both end as null here. The tab is still added, so
    // the tab indexes stay the same with or without a browser.
    webBrowser_ = qobject_cast<TZarnCustomFrame*>(browser);
    if (webBrowser_) {
        webBrowser_->setObjectName(QStringLiteral("WebBrowser1"));
        webBrowser_->SetModule(&consultation_);
        onlineLayout->addWidget(webBrowser_);
    } else {
        delete browser;
    }
    pgcMain_->addTab(online, QStringLiteral("在线咨询"));

    // itemClicked fires for the user's clicks only, which is why code that moves the tree's
    // current item has to call TvFormsClick itself. The list uses currentItemChanged instead, so
    // moving through it with the keyboard updates the text too.
    connect(tvForms_, &QTreeWidget::itemClicked, this, [this] { TvFormsClick(); });
    connect(lvGuideList_, &QTreeWidget::currentItemChanged, this, [this] { lvGuideListChange(); });
    connect(btnSearch_, &QPushButton::clicked, this, [this] { BtnSearchClick(); });
    connect(edText_, &QLineEdit::returnPressed, this, [this] { BtnSearchClick(); });
    connect(lblRelatedDiscuss_, &QLabel::linkActivated, this, [this] { lblRelatedDiscussClick(); });
}

TFrmZarnFormGuide::~TFrmZarnFormGuide()
{
    // The tree and lists point into the notes: they go first.
    tvForms_->clear();
    lvGuideList_->clear();
    // The browser knows the consultation module, a member that goes before
    // the children do.
    if (webBrowser_) {
        webBrowser_->SetActive(false);
        // A deleted child removes itself from its parent, so the base destructor does not delete
        // the browser a second time.
        delete webBrowser_.data();
    }
}

TFrmZarnFormGuide* TFrmZarnFormGuide::Instance()
{
    // Has to be read before the next call, after which the pointer is no longer empty and a first
    // use could not be told from a later one.
    const bool made = !g_guide;
    TFrmZarnFormGuide* guide = ApplicationOwned(g_guide);
    if (made)
        guide->ClearGuide();
    return guide;
}

TFrmZarnFormGuide* TFrmZarnFormGuide::PrepareGuide(TFormDataDM* data, const TZarnSytemConfig* config,
                                                   const QString& formName, int pageIndex,
                                                   const QString& sheetFilter, const QString& cellName)
{
    TFrmZarnFormGuide* guide = Instance();
    guide->data_ = data;
    guide->config_ = config;
    // Loading is skipped when both the form name and the filter match the last call, so the tree,
    // the list and the search text stay as the user left them. On a new window formName_ is empty,
    // so any named form is loaded.
    if (formName != guide->formName_) {
        guide->ClearGuide();
        guide->formName_ = formName;
        guide->sheetFilter_ = sheetFilter;
        guide->LoadForms(formName, sheetFilter);
    } else if (sheetFilter != guide->sheetFilter_) {
        // Same form but another set of sheets: the notes are loaded again under the new filter,
        // and formName_ already has the right value.
        guide->ClearGuide();
        guide->sheetFilter_ = sheetFilter;
        guide->LoadForms(formName, sheetFilter);
    }
    // Runs even when nothing was reloaded, because the caller may ask for another cell of the same
    // form.
    if (pageIndex < 0)
        guide->SelectFirstForm();
    else
        guide->SelectGuideItem(pageIndex, cellName);
    return guide;
}

void TFrmZarnFormGuide::ShowGuide(TFormDataDM* data, const TZarnSytemConfig* config, const QString& formName,
                                  int pageIndex, const QString& sheetFilter, const QString& cellName)
{
    PrepareGuide(data, config, formName, pageIndex, sheetFilter, cellName)->exec();
}

void TFrmZarnFormGuide::LoadForms(const QString& formName, const QString& sheetFilter)
{
    // The tree and the list go before references_, since their items hold addresses of its notes.
    // Without data_ all three simply stay empty.
    tvForms_->clear();
    lvGuideList_->clear();
    references_.clear();
    if (data_)
        LoadFormReferences(*data_, formName, references_, sheetFilter);
    fillTree();
}

void TFrmZarnFormGuide::ClearGuide()
{
    // Empties the search box, the list and the text only. The tree and references_ are left to
    // LoadForms, which PrepareGuide calls straight afterwards.
    edText_->clear();
    lvGuideList_->clear();
    mmContent_->clear();
}

void TFrmZarnFormGuide::fillTree()
{
    tvForms_->clear();
    // Sheets are told apart by name, and the items below them are gathered by the sheet index of
    // the first note with that name. Notes (0, "Main", "A"), (0, "Main", "A"), (0, "Main", "B")
    // and (2, "Extra", "C") give a node Main with A and B, and a node Extra with C. Nodes appear
    // in the order of their first note.
    QSet<QString> sheetsSeen;
    for (const auto& first : references_) {
        if (sheetsSeen.contains(first->FormSheetName))
            continue;
        sheetsSeen.insert(first->FormSheetName);
        auto* sheet = new QTreeWidgetItem(tvForms_, QStringList{first->FormSheetName});
        sheet->setData(0, Qt::UserRole, first->FormSheetIndex);
        QSet<QString> itemsSeen;
        for (const auto& reference : references_) {
            if (reference->FormSheetIndex != first->FormSheetIndex || itemsSeen.contains(reference->ItemTitle))
                continue;
            // The node carries the first note with this title. Later notes with the same title get
            // no node of their own; fillItemList finds them by sheet index and title.
            itemsSeen.insert(reference->ItemTitle);
            setReference(new QTreeWidgetItem(sheet, QStringList{reference->ItemTitle}), *reference);
        }
    }
}

bool TFrmZarnFormGuide::selectNode(int pageIndex, const QString& cellName)
{
    // The first match wins: break leaves the inner loop and found stops the outer one. Items
    // passed before the match are collapsed.
    bool found = false;
    for (int top = 0; top < tvForms_->topLevelItemCount() && !found; ++top) {
        QTreeWidgetItem* sheet = tvForms_->topLevelItem(top);
        for (int i = 0; i < sheet->childCount(); ++i) {
            QTreeWidgetItem* item = sheet->child(i);
            const TZarnFormReference* reference = referenceOf(item);
            // The page index is compared as well because a cell name such as "B5" can occur on
            // more than one sheet.
            if (reference && reference->FormSheetIndex == pageIndex
                && IsCellInCellList(reference->FormItemCells, cellName)) {
                sheet->setExpanded(true);
                tvForms_->setCurrentItem(item);
                tvForms_->scrollToItem(item);
                found = true;
                break;
            }
            item->setExpanded(false);
        }
    }
    return found;
}

void TFrmZarnFormGuide::SelectGuideItem(int pageIndex, const QString& cellName)
{
    // When no item covers the cell, the current node and the list stay as they were.
    if (selectNode(pageIndex, cellName))
        TvFormsClick();
}

void TFrmZarnFormGuide::SelectFirstForm()
{
    QTreeWidgetItem* first = tvForms_->topLevelItem(0);
    if (first && first->childCount() > 0)
        TvFormsClick();
}

void TFrmZarnFormGuide::TvFormsClick()
{
    const QTreeWidgetItem* node = tvForms_->currentItem();
    // Only item nodes have a parent, so a click on a sheet node leaves the list unchanged.
    if (node && node->parent())
        if (const TZarnFormReference* reference = referenceOf(node))
            fillItemList(*reference);
}

void TFrmZarnFormGuide::addRow(int number, const TZarnFormReference& reference)
{
    auto* row = new QTreeWidgetItem(lvGuideList_, QStringList{QString::number(number), reference.FormSheetName,
                                                               reference.ItemTitle, reference.Title,
                                                               reference.Category});
    setReference(row, reference);
}

void TFrmZarnFormGuide::fillItemList(const TZarnFormReference& item)
{
    // The argument refers to a note in references_, not to a list row, so it stays valid after
    // this clear.
    lvGuideList_->clear();
    // All rows share one sheet and one item here, so the columns that would repeat them are
    // hidden; fillList shows them again for search results.
    lvGuideList_->setColumnHidden(1, true);
    lvGuideList_->setColumnHidden(2, true);
    int number = 0;
    // If three notes explain the same item, the tree has one node for them and this loop adds rows
    // 1, 2 and 3, in loading order.
    for (const auto& reference : references_)
        if (reference->FormSheetIndex == item.FormSheetIndex && reference->ItemTitle == item.ItemTitle)
            addRow(++number, *reference);
    lvGuideList_->setCurrentItem(lvGuideList_->topLevelItem(0));
    lvGuideListChange();
}

void TFrmZarnFormGuide::fillList(const TZarnFormReferenceRefs& references)
{
    lvGuideList_->clear();
    lvGuideList_->setColumnHidden(1, false);
    lvGuideList_->setColumnHidden(2, false);
    lvGuideList_->setColumnWidth(1, 100);
    lvGuideList_->setColumnWidth(2, 150);
    int number = 0;
    for (const TZarnFormReference* reference : references)
        addRow(++number, *reference);
    // With no hits topLevelItem returns null, which leaves the list without a current item. The
    // explicit call below then clears the text, so no note from the previous list remains.
    lvGuideList_->setCurrentItem(lvGuideList_->topLevelItem(0));
    lvGuideListChange();
}

void TFrmZarnFormGuide::lvGuideListChange()
{
    // Cleared first, so a missing current row leaves the box empty. The note is set as plain text,
    // and any markup in it is shown literally.
    mmContent_->clear();
    if (const TZarnFormReference* reference = referenceOf(lvGuideList_->currentItem()))
        mmContent_->setPlainText(reference->Content);
}

void TFrmZarnFormGuide::BtnSearchClick()
{
    // A blank keyword keeps the present list. The search covers the notes in references_, and so
    // only the loaded form and its filtered sheets.
    const QString keyword = edText_->text().trimmed();
    if (!keyword.isEmpty())
        fillList(FilterFormReferences(keyword, references_));
}

void TFrmZarnFormGuide::lblRelatedDiscussClick()
{
    // Index 1 is the online tab, by the order in which the constructor adds the tabs.
    pgcMain_->setCurrentIndex(1);
}

QString TFrmZarnFormGuide::ConsultationURL() const
{
    if (!config_)
        return {};
    // The consultation server comes first, and the tax server stands in when that setting is blank
    // after trimming.
    QString server = config_->Text(ConfigKey::ConsultServiceURL).trimmed();
    if (server.isEmpty())
        server = config_->Text(ConfigKey::TaxServiceURL).trimmed();
    // The path begins with a slash, so trailing ones are cut: "host//" becomes "host". A text made
    // only of slashes ends up empty, which the check below catches.
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    if (server.isEmpty())
        return {};
    return server + QLatin1String(kConsultationPath) + QLatin1Char('?') + QLatin1String(kConsultationQuery);
}

void TFrmZarnFormGuide::showEvent(QShowEvent* event)
{
    TZarnCustomForm::showEvent(event);
    pgcMain_->setCurrentIndex(0);
    if (!webBrowser_)
        return;
    // Set before the browser is activated, because PrepareGuide may have brought another
    // configuration since the last showing.
    consultation_.URL = ConsultationURL();
    // The window is reused, so the frame may still be active from an earlier showing; Activated is
    // then called directly instead of switching it on again.
    if (webBrowser_->Active())
        webBrowser_->Activated();
    else
        webBrowser_->SetActive(true);
}
