/*
 * Lets the user pair enterprise accounts with standard accounts, through two grids side by side.
 * Each grid mirrors a vector, accounts_ on the left and standards_ on the right, and row r shows
 * element r, so a selected row leads straight to its record. The radio buttons reload both sides
 * and the combo box only the right one. Automatic and manual pairing both go through RunMatching,
 * which runs the work, reports a failure and reloads the left side so that its colours match the
 * stored state.
 */
#include "TFormKMChanged.h"

#include "TBandedHeaderView.h"
#include "TWaitForm.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "ZarnMessageBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

QString title()
{
    return TZarnGlobals::Instance().ApplicationTitle;
}

// A database error reaches the user as the engine reports it; the matches
// written so far stay.
void ShowError(const std::exception& error)
{
    // A TZarnException carries its text as a QString; the text of other exceptions is decoded from
    // the local 8-bit encoding.
    const auto* zarn = dynamic_cast<const TZarnException*>(&error);
    ZarnMessageBox::Show(nullptr, zarn ? zarn->Message() : QString::fromLocal8Bit(error.what()), title(),
                         ZarnMessageBox::Icon::Error);
}

// Builds an empty grid with one column per caption and a single band over all of them; three
// captions give a band from column 0 to 2. Whole rows are selected, one at a time, so the current
// row identifies the record. Sorting is not switched on, which keeps grid rows in step with the
// vectors behind them.
QTableWidget* makeGrid(QWidget* parent, const QString& band, const QStringList& captions, const char* name)
{
    auto* grid = new QTableWidget(0, int(captions.size()), parent);
    grid->setObjectName(QLatin1String(name));
    auto* header = new TBandedHeaderView(grid);
    grid->setHorizontalHeader(header);
    grid->setHorizontalHeaderLabels(captions);
    header->setBands({{band, 0, int(captions.size()) - 1}});
    header->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    return grid;
}

} // namespace

// Keeps a reference to the matching object, which must outlive the dialog. The lists are loaded at
// the end, once the widgets they write to exist.
TFormKMChanged::TFormKMChanged(TAccountMatching& matching, QWidget* parent) : QDialog(parent), matching_(matching)
{
    setObjectName(QStringLiteral("FormKMChanged"));
    setWindowTitle(QStringLiteral("科目配对"));
    resize(900, 560);

    auto* bar = new QToolBar(this);
    auto* close = bar->addAction(QStringLiteral(" 关 闭 "));
    close->setObjectName(QStringLiteral("actClose"));
    connect(close, &QAction::triggered, this, &QDialog::reject);

    gridAccounts_ = makeGrid(this, QStringLiteral("企业科目信息"),
                             {QStringLiteral("企业科目代码"), QStringLiteral("企业科目名称"), QStringLiteral("标准科目代码")},
                             "gridAccounts");
    gridStandards_ = makeGrid(this, QStringLiteral("标准科目信息"),
                              {QStringLiteral("标准科目代码"), QStringLiteral("标准科目名称")}, "gridStandards");
    // By the time of the double click the clicked row is the current one, so the handler reads the
    // right selection just as it does for the button.
    connect(gridStandards_, &QTableWidget::cellDoubleClicked, this, [this] { btnHandleClick(); });

    cbKJZD_ = new QComboBox(this);
    cbKJZD_->setObjectName(QStringLiteral("CBKJZD"));
    radioFirst_ = new QRadioButton(QStringLiteral("显示一级科目"), this);
    radioFirst_->setObjectName(QStringLiteral("RadioButton1"));
    radioAll_ = new QRadioButton(QStringLiteral("显示所有"), this);
    radioAll_->setObjectName(QStringLiteral("RadioButton2"));
    radioFirst_->setChecked(true);
    auto* btnAuto = new QPushButton(QStringLiteral("<<<自动配对"), this);
    btnAuto->setObjectName(QStringLiteral("btnAuto"));
    auto* btnHandle = new QPushButton(QStringLiteral("<<<选择配对"), this);
    btnHandle->setObjectName(QStringLiteral("btnHandle"));
    btnHandle->setToolTip(QStringLiteral("分别点击左边和右边选中记录匹配"));
    connect(btnAuto, &QPushButton::clicked, this, &TFormKMChanged::btnAutoClick);
    connect(btnHandle, &QPushButton::clicked, this, &TFormKMChanged::btnHandleClick);
    // Connected to clicked, which setChecked does not emit, so the handlers can set their own
    // button without calling themselves again.
    connect(radioFirst_, &QRadioButton::clicked, this, &TFormKMChanged::RadioButton1Click);
    connect(radioAll_, &QRadioButton::clicked, this, &TFormKMChanged::RadioButton2Click);

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(radioFirst_);
    middle->addWidget(radioAll_);
    middle->addSpacing(16);
    middle->addWidget(btnAuto);
    middle->addWidget(btnHandle);
    middle->addStretch();

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("企业会计科目"), this));
    left->addWidget(gridAccounts_, 1);
    auto* leftFooter = new QLabel(QStringLiteral("  尚未配对‘标准科目’的‘企业科目’以红色显示"), this);
    leftFooter->setStyleSheet(QStringLiteral("color: red"));
    left->addWidget(leftFooter);

    auto* right = new QVBoxLayout;
    auto* systemRow = new QHBoxLayout;
    systemRow->addWidget(new QLabel(QStringLiteral("会计制度："), this));
    systemRow->addWidget(cbKJZD_, 1);
    right->addLayout(systemRow);
    right->addWidget(new QLabel(QStringLiteral("标准科目"), this));
    right->addWidget(gridStandards_, 1);
    right->addWidget(new QLabel(QStringLiteral("双击‘标准科目’可对左边所选‘企业科目’进行配对"), this));

    auto* body = new QHBoxLayout;
    body->addLayout(left, 3);
    body->addLayout(middle);
    body->addLayout(right, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(body, 1);

    // The code goes before the first "-" because CurrentSystem() cuts it out of the text again:
    // "01-Name" gives "01". A code that itself contained "-" would be cut short.
    for (const auto& [code, name] : matching_.AccountingSystems())
        cbKJZD_->addItem(code + QLatin1Char('-') + name);
    cbKJZD_->setCurrentIndex(cbKJZD_->count() ? 0 : -1);
    // Connected only after the list is filled, as adding the first item already changes the
    // current index. The call below does the first load of both grids.
    connect(cbKJZD_, &QComboBox::currentIndexChanged, this, &TFormKMChanged::CBKJZDChange);
    RadioButton1Click();
}

// Gives an empty string when the combo box has no selection.
QString TFormKMChanged::CurrentSystem() const
{
    return cbKJZD_->currentText().section(QLatin1Char('-'), 0, 0);
}

// Replaces accounts_, so pointers and references into it are invalid afterwards. The row count
// follows the new vector, and each cell gets a new item, which drops the red of an account paired
// since the last load.
void TFormKMChanged::LoadAccounts()
{
    accounts_ = matching_.Accounts(radioFirst_->isChecked());
    gridAccounts_->setRowCount(int(accounts_.size()));
    for (int r = 0; r < int(accounts_.size()); ++r) {
        const auto& a = accounts_[std::size_t(r)];
        // A code made of blanks counts as unmatched too.
        const bool unmatched = a.bzkmdm.trimmed().isEmpty();
        const QString cells[] = {a.kmdm, a.kmmc, a.bzkmdm};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (unmatched)
                item->setForeground(Qt::red);
            gridAccounts_->setItem(r, c, item);
        }
    }
}

// Depends on both the chosen system and the radio choice, and so has to run after a change of
// either. It replaces standards_, the list that automatic matching is given.
void TFormKMChanged::LoadStandards()
{
    standards_ = matching_.StandardAccounts(CurrentSystem(), radioFirst_->isChecked());
    gridStandards_->setRowCount(int(standards_.size()));
    for (int r = 0; r < int(standards_.size()); ++r) {
        gridStandards_->setItem(r, 0, new QTableWidgetItem(standards_[std::size_t(r)].kmdm));
        gridStandards_->setItem(r, 1, new QTableWidgetItem(standards_[std::size_t(r)].kmmc));
    }
}

void TFormKMChanged::CBKJZDChange()
{
    LoadStandards();
}

// Sets the button itself, so that a call from code leaves the same state as a click. The button
// must be set before the loads, because both read radioFirst_ to choose what to fetch.
void TFormKMChanged::RadioButton1Click()
{
    radioFirst_->setChecked(true);
    LoadAccounts();
    LoadStandards();
}

// The two radio buttons share a parent and exclude each other, so checking this one unchecks
// radioFirst_, the button the loads read.
void TFormKMChanged::RadioButton2Click()
{
    radioAll_->setChecked(true);
    LoadAccounts();
    LoadStandards();
}

// Selects the row again after a reload. An account that is no longer listed leaves the selection
// as it is.
void TFormKMChanged::Focus(const QString& kmdm)
{
    for (int r = 0; r < int(accounts_.size()); ++r) {
        if (accounts_[std::size_t(r)].kmdm == kmdm) {
            gridAccounts_->setCurrentCell(r, 0);
            return;
        }
    }
}

bool TFormKMChanged::RunMatching(const std::function<void()>& work)
{
    SetWaitText(QStringLiteral("正在配对标准科目代码，请稍候..."));
    ShowWaitForm(this);
    bool done = true;
    try {
        work();
    } catch (const std::exception& error) {
        // The wait window goes first, so that it is not still up while the error message waits for
        // an answer.
        HideWaitForm();
        ShowError(error);
        done = false;
    }
    // Runs after a failure as well, because pairs written before the error remain and the grid has
    // to show them.
    LoadAccounts();
    HideWaitForm();
    return done;
}

void TFormKMChanged::btnAutoClick()
{
    // Passes the standard accounts as currently listed, so the system and the radio choice decide
    // which candidates are handed over. After a failure the user has already seen the error, and
    // the closing message is skipped.
    if (!RunMatching([this] { matching_.AutoMatch(CurrentSystem(), standards_); }))
        return;
    if (!standards_.empty())
        gridStandards_->setCurrentCell(0, 0);
    ZarnMessageBox::Show(this, QStringLiteral("科目已经完成配对，请查看处理结果，红色行为未配对成功！"), title(),
                         ZarnMessageBox::Icon::Information);
}

// Pairs the current rows of the two grids in three stages: check the selection, ask for
// confirmation, then write. Leaving at any point before RunMatching changes nothing.
void TFormKMChanged::btnHandleClick()
{
    const int left = gridAccounts_->currentRow();
    const int right = gridStandards_->currentRow();
    // Without a selection currentRow() is -1, which becomes a null pointer here; CheckManual gets
    // the nulls and tells which side is missing.
    const TAccountMatching::Account* e = left >= 0 && left < int(accounts_.size()) ? &accounts_[std::size_t(left)]
                                                                                     : nullptr;
    const TAccountMatching::StandardAccount* s =
        right >= 0 && right < int(standards_.size()) ? &standards_[std::size_t(right)] : nullptr;
    switch (TAccountMatching::CheckManual(e, s)) {
    case TAccountMatching::ManualCheck::NoEnterprise:
        ZarnMessageBox::Show(this, QStringLiteral("请单击左边选中匹配的企业会计科目！"), title(),
                             ZarnMessageBox::Icon::Warning);
        return;
    case TAccountMatching::ManualCheck::NoStandard:
        ZarnMessageBox::Show(this, QStringLiteral("请单击右边选中匹配的标准科目！"), title(),
                             ZarnMessageBox::Icon::Warning);
        return;
    case TAccountMatching::ManualCheck::DifferentLevel:
        ZarnMessageBox::Show(this, QStringLiteral("只能对同级科目进行配对！"), title(), ZarnMessageBox::Icon::Warning);
        return;
    case TAccountMatching::ManualCheck::AlreadyMatched:
        ZarnMessageBox::Show(this, QStringLiteral("当前选择的科目已经是匹配科目！"), title(),
                             ZarnMessageBox::Icon::Information);
        return;
    case TAccountMatching::ManualCheck::Ok:
        break;
    }
    // Copies, because the reload in RunMatching replaces accounts_ while the account code is still
    // needed for Focus. Dereferencing relies on CheckManual answering Ok only when both pointers
    // are set.
    const TAccountMatching::Account enterprise = *e;
    const TAccountMatching::StandardAccount standard = *s;
    if (ZarnMessageBox::Show(this,
                             QStringLiteral("企业科目：[%1-%2]\r标准科目：[%3-%4]\r进行匹配, 是否确认？")
                                 .arg(enterprise.kmdm, enterprise.kmmc, standard.kmdm, standard.kmmc),
                             title(), ZarnMessageBox::Icon::Question,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // An account that already has a standard code needs a second confirmation that names the old
    // pair and the new one. The old name is looked up under the system stored with the account,
    // which may not be the one chosen in the combo box.
    const QString old = enterprise.bzkmdm.trimmed();
    if (!old.isEmpty()) {
        const QString oldName = matching_.StandardName(old, enterprise.kjzddm);
        if (ZarnMessageBox::Show(this,
                                 QStringLiteral("企业科目：[%1-%2]，已配对标准科目：[%3-%4]；\r\r是否要重新与标准科目："
                                                "[%5-%6]进行配对？")
                                     .arg(enterprise.kmdm, enterprise.kmmc, old, oldName, standard.kmdm, standard.kmmc),
                                 title(), ZarnMessageBox::Icon::Question,
                                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    // The reload rebuilt the left grid, so the account is looked up by its code to put the
    // selection back on it.
    if (RunMatching([&] { matching_.ManualMatch(enterprise, standard); }))
        Focus(enterprise.kmdm);
}
