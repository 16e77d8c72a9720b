#include "TZarnEditFrame.h"

#include "ErrorReasonText.h"

#include "CellAddress.h"
#include "DateText.h"
#include "ErrorLog.h"
#include "FormFileStamp.h"
#include "OpenFormEditors.h"
#include "OpenFormRecord.h"
#include "SafeFileWriter.h"
#include "TFormInfoDialog.h"
#include "GbkCodec.h"
#include "SheetGridView.h"
#include "SheetTableModel.h"
#include "SystemConfigKey.h"
#include "TBalanceRuleStore.h"
#include "TToolValidateForm.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "TZarnFormMD.h"
#include "TZarnFormType.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "XmlTextEncoding.h"
#include "ZarnMessageBox.h"

#include <QAbstractItemDelegate>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// The formula bar's caption while no cell is current.
const QString kFormulaBarCaption = QStringLiteral("       当前单元格值或公式：");

QString messageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TZarnException& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QAction* addItem(QMenu* menu, const char* name, const QString& caption, const QString& hint = {})
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        action->setToolTip(hint);
    return action;
}

} // namespace

TZarnEditFrame::TZarnEditFrame(QWidget* owner, const TZarnEditFrameContext& context)
    : TZarnCustomFrame(owner), context_(context)
{
    if (!context_.IsComplete())
        throw TZarnException(QStringLiteral("TZarnEditFrame: incomplete context"));
    if (!context_.BalanceRules && context_.MakeBalanceRules) {
        ownBalanceRules_ = context_.MakeBalanceRules();
        context_.BalanceRules = ownBalanceRules_.get();
    }
    buildLayout();
}

TZarnEditFrame::~TZarnEditFrame()
{
    EnableSheetEvents(false);
    // The host may be going down around the frame: it hears nothing more.
    OnHintChange = nullptr;
    OnModified = nullptr;
    // Bound windows are told while the frame is still whole.
    CloseForm();
    delete validateForm_.data();
}

void TZarnEditFrame::buildLayout()
{
    pnlWorkbook_ = new QWidget(pnlClient());
    pnlWorkbook_->setObjectName(QStringLiteral("pnlWorkbook"));
    auto* clientLayout = new QVBoxLayout(pnlClient());
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(pnlWorkbook_);

    pnlTop_ = new QWidget(pnlWorkbook_);
    pnlTop_->setObjectName(QStringLiteral("pnlTop"));
    Label1_ = new QLabel(kFormulaBarCaption, pnlTop_);
    Label1_->setObjectName(QStringLiteral("Label1"));
    edtFormula_ = new QLineEdit(pnlTop_);
    edtFormula_->setObjectName(QStringLiteral("edtFormula"));
    edtFormula_->setReadOnly(true);
    auto* top = new QHBoxLayout(pnlTop_);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(Label1_);
    top->addWidget(edtFormula_, 1);

    ssMain_ = new TZarnSheetGrid(pnlWorkbook_);
    ssMain_->setFont(QFont(QStringLiteral("Tahoma")));
    ssMain_->setVisible(false);

    auto* layout = new QVBoxLayout(pnlWorkbook_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTop_);
    layout->addWidget(ssMain_, 1);

    menuSSMain_ = new QMenu(this);
    menuSSMain_->setObjectName(QStringLiteral("menuSSMain"));
    addItem(menuSSMain_, "cmdFormAddRow", QStringLiteral("增加行"), QStringLiteral("在选中单元格的上面添加一个新行"));
    addItem(menuSSMain_, "cmdFormDeleteRow", QStringLiteral("删除行"), QStringLiteral("删除当前选定单元格所在的行"));
    menuSSMain_->addSeparator()->setObjectName(QStringLiteral("N2"));
    addItem(menuSSMain_, "cmdAutoGetData", QStringLiteral("按规则取数"));
    addItem(menuSSMain_, "muDelgz", QStringLiteral("取消单元格取数规则设置"));
    menuSSMain_->addSeparator()->setObjectName(QStringLiteral("N1"));
    addItem(menuSSMain_, "muRuleHistory", QStringLiteral("查看单元格取数历史记录"));
    QAction* editLog = addItem(menuSSMain_, "muEditLog", QStringLiteral("查看单元格修改日志"));
    connect(editLog, &QAction::triggered, this, [this] {
        if (OnShowEditLog)
            OnShowEditLog(nullptr);
    });
    menuSSMain_->addSeparator()->setObjectName(QStringLiteral("cmdFormSep"));
    addItem(menuSSMain_, "muList", QStringLiteral("读取企业余额数据到表单"));
    menuSSMain_->addSeparator()->setObjectName(QStringLiteral("N4"));
    connect(addItem(menuSSMain_, "cmdFormAbout", QStringLiteral("关于..."), QStringLiteral("显示当前表单模版的信息")),
            &QAction::triggered, this, [this] { ShowFormInfo(); });
    // The formula bar shows the current cell of the form held now.
    connect(this, &TZarnEditFrame::heldFormChanged, this, [this] { ShowCurrentCellFormula(); });
    ssMain_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ssMain_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menuSSMain_->popup(ssMain_->viewport()->mapToGlobal(at)); });
    hookEditing();
}

void TZarnEditFrame::ShowFormInfo()
{
    TFormInfoDialog* info = TFormInfoDialog::Instance();
    info->SetSources(context_.Forms, context_.Accounts, context_.Users);
    info->FormID = FormID;
    info->FormMD = FormMD;
    // It points at this form's record: it goes when the form does.
    const QMetaObject::Connection follow = BindWindow(info);
    info->exec();
    disconnect(follow);
}

// --- activation --------------------------------------------------------------

void TZarnEditFrame::SetActive(bool active)
{
    const bool wasActive = Active();
    TZarnCustomFrame::SetActive(active);
    if (wasActive && !active) {
        loaded_ = false;
        CloseForm();
        delete validateForm_.data();
    }
}

void TZarnEditFrame::Activated()
{
    TZarnCustomFrame::Activated();
    ReloadForm();
}

bool TZarnEditFrame::ReloadForm()
{
    const bool result = LoadForm(FileName);
    IsNewForm = false;
    if (context_.BalanceRules)
        context_.BalanceRules->ClearRules();
    editLog_.clear();
    return result;
}

void TZarnEditFrame::CloseForm()
{
    const bool held = template_ != nullptr;
    // An editor still open goes without writing: its cell is gone with the book.
    if (ssMain_)
        ssMain_->HideEditor();
    EnableSheetEvents(false);
    if (ssMain_) {
        ssMain_->setModel(nullptr);
        ssMain_->setVisible(false);
    }
    clearFindings();
    template_.reset();
    book_.clear();
    dataSetting_.reset();
    visibleSheets_.clear();
    sheetCaptions_.clear();
    OpenFormRecord::Instance().Release(this);
    if (held) {
        SetCellHint(QString());
        emit heldFormChanged();
    }
}

QMetaObject::Connection TZarnEditFrame::BindWindow(QWidget* window, std::function<void()> follow)
{
    if (!window)
        return {};
    return connect(this, &TZarnEditFrame::heldFormChanged, window, [window, follow = std::move(follow)] {
        if (follow)
            follow();
        else
            window->close();
    });
}

void TZarnEditFrame::claimForm(const QString& path)
{
    // One editor writes a form: a load of a form another editor holds
    // brings that editor to the front instead, whichever road asked for it.
    QObject* other = OpenFormRecord::Instance().Claim(path, FormID, this);
    if (!other)
        return;
    if (auto* holder = qobject_cast<TZarnEditFrame*>(other))
        OpenFormEditors::BringToFront(holder);
    throw TZarnException(OpenFormRecord::kWriteRefusal);
}

// --- loading -----------------------------------------------------------------

namespace {

// "加载报表文件错误！" with the file, and whether it exists.
QString LoadErrorText(const QString& path)
{
    // The user is told which file, and whether it is there at all.
    const QString shown = QDir::toNativeSeparators(path);
    return QStringLiteral("加载报表文件错误！\r\n")
        + (QFileInfo::exists(path) ? QStringLiteral("报表文件：%1").arg(shown)
                                   : QStringLiteral("报表文件不存在：%1").arg(shown));
}

} // namespace


bool TZarnEditFrame::LoadForm(const QString& path)
{
    if (!FormMD)
        throw TZarnException(QStringLiteral("TZarnEditFrame: no form to load"));
    // Before the load's own error handling: a refused form is left alone,
    // new or not. A frame that saves nowhere (a read-only copy over the
    // file, as the mapping export makes) writes nothing and holds nothing.
    if (!SavePath.isEmpty())
        claimForm(path);
    try {
        clearFindings();
        template_.reset();
        EnableSheetEvents(false);
        loaded_ = false;

        template_ = std::make_unique<TZarnTemplate>(book_, *FormMD, path, *context_.Sources, *context_.Queries);
        template_->ParseWorkbook(IsNewForm);
        if (IsNewForm)
            OnNewFormLoaded();

        ssMain_->setShowGrid(false);
        ssMain_->setVisible(true);
        template_->SetCurrentSheet(book_.activeSheet());

        // The fix-ups of a load are kept only where the user may write the
        // form; a form he may only read stays as it is on disk.
        if (template_->Modified() && !template_->WriteRefusal(SavePath, this))
            template_->SaveToFile(SavePath, this);

        EnableSheetEvents(true);
        BuildSheetList();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const QDateTime now = QDateTime::currentDateTime();
        try {
            AppendErrorLog(context_.Globals->BinFolder(),
                           FormatShortDate(now.date()) + QLatin1Char(' ') + now.time().toString(QStringLiteral("HH:mm:ss"))
                               + QLatin1Char(' ') + QString::fromLatin1(metaObject()->className()) + QLatin1Char(',')
                               + QStringLiteral("加载报表文件错误: ") + messageOf(error));
        } catch (...) {
            // A log that cannot be written must not hide the load's own error.
        }
        // Nothing of the half-loaded workbook stays on show.
        CloseForm();
        RaiseFormError(error, LoadErrorText(path), true);
    }

    ReadDataSetting();
    const QString canSubmit = template_->GetFormProperty(QStringLiteral("FORM.CANSUBMIT")).trimmed();
    canSubmit_ = canSubmit.isEmpty() || canSubmit == QLatin1String("1");
    if (canSubmit_)
        ClearInputHighlight();
    else
        SetReadOnly();

    template_->OnModified = [this](TZarnTemplate&) { SetModified(true); };

    LoadValidationRules();
    SetModified(false);
    loaded_ = true;

    // Another user's company is shown, never changed: its saves are refused.
    const int right = context_.Forms->GetFormRight(*FormMD, -1);
    if (right <= 0 || context_.Forms->AccountRefusal(FormMD->AccountID))
        SetReadOnly();
    else if (right == 1)
        SetEditable();
    emit heldFormChanged();
    return true;
}

bool TZarnEditFrame::OnNewFormLoaded()
{
    ImportInitialData();
    return true;
}

bool TZarnEditFrame::ImportInitialData()
{
    if (InitialData.isEmpty())
        return true;
    try {
        // The import reads the bytes in the encoding the declaration names,
        // so they are given in that one (GBK the code page of filing XML).
        const std::optional<QByteArray> name = xmltext::DeclaredEncodingName(InitialData.left(256).toUtf8());
        const std::optional<xmltext::Encoding> declared = name ? xmltext::EncodingNamed(*name) : std::nullopt;
        QByteArray bytes = declared && *declared != xmltext::Encoding::Utf8
                               ? gbk::Encode(InitialData, gbk::Unmappable::CharacterReference)
                               : InitialData.toUtf8();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        ImportFilingXml(&buffer);
    } catch (const TFormWriteRefused& refused) {
        // The form stays as the wizard made it: the user may not write it.
        ZarnMessageBox::Show(this, QStringLiteral("初始化数据未能导入报表：%1").arg(refused.Message()),
                             QStringLiteral("导入初始化数据"), ZarnMessageBox::Icon::Warning);
    } catch (const std::exception&) {
        // The new form stays: data that does not import only leaves it empty.
        ZarnMessageBox::Show(this,
                             QStringLiteral("初始化数据未能导入报表：%1\n报表已创建，请自行填写报表数据。")
                                 .arg(messageOf(std::current_exception())),
                             QStringLiteral("导入初始化数据"), ZarnMessageBox::Icon::Warning);
    }
    return true;
}

void TZarnEditFrame::RaiseFormError(std::exception_ptr cause, const QString& message, bool show)
{
    if (IsNewForm)
        DeleteForm(FormID);
    TZarnException error = TZarnException::Wrap(message, cause);
    if (show && !error.Shown()) {
        ZarnMessageBox::Show(OwnerForm() ? OwnerForm() : this, message, QStringLiteral("系统错误"),
                             ZarnMessageBox::Icon::Error);
        error.SetShown(true);
    }
    throw error;
}

bool TZarnEditFrame::DeleteForm(qint32 formId)
{
    try {
        // The form helper removes the file with the row, unless an editor holds it.
        context_.Forms->DeleteForm(formId);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// --- saving ------------------------------------------------------------------

bool TZarnEditFrame::SaveWorkbook(const QString& path)
{
    workbook::WorkbookUpdate update(book_);
    try {
        template_->SaveToFile(path, this);
    } catch (const TFormFileChanged&) {
        throw;  // says its own reason; the figures stay in the editor
    } catch (const TFormWriteRefused&) {
        throw;  // the user may not write the form: nothing was written
    } catch (const std::exception& error) {
        // Said as the other saves say it: in Chinese, with the file and the
        // cause (a full disk).
        throw TZarnException(QStringLiteral("报表保存失败：%1").arg(ErrorReasonText(error)), std::current_exception());
    }
    return true;
}

bool TZarnEditFrame::SaveForm()
{
    if (!template_)
        return false;
    if (!SaveWorkbook(SavePath))
        return false;
    SetModified(false);
    ExportDataXmlFiles();
    if (!realTimeValidation())
        LoadValidationRules();
    if (context_.BalanceRules)
        context_.BalanceRules->StoreRules(*this);
    FlushEditLog();
    if (context_.BalanceRules)
        context_.BalanceRules->ClearRules();
    editLog_.clear();
    return true;
}

bool TZarnEditFrame::SaveStreamToFile(const QByteArray& data, const QString& path)
{
    // A failed write leaves any former file as it was.
    return SafeFileWriter::WriteAll(path, data) && QFile::exists(path);
}

// --- state -------------------------------------------------------------------

QString TZarnEditFrame::GetAccountID() const
{
    return AccountID == QLatin1String("-1") ? context_.Globals->CurrentAccountId : AccountID;
}

QString TZarnEditFrame::formAccountID() const
{
    // A forms list hands over no account: the file is then found through
    // the form's own row, so a failed new form never leaves its file behind.
    const QString id = GetAccountID();
    return id.isEmpty() && FormMD ? FormMD->AccountID : id;
}

bool TZarnEditFrame::realTimeValidation() const
{
    return context_.Config->Flag(ConfigKey::RealtimeValidateData);
}

void TZarnEditFrame::SetModified(bool modified)
{
    modified_ = modified;
    if (modified && realTimeValidation() && template_)
        LoadValidationRules();
    if (OnModified)
        OnModified(this, modified_);
}

void TZarnEditFrame::SetReadOnly()
{
    book_.setProtected(false);
    book_.setReadOnly(true);
}

void TZarnEditFrame::SetEditable()
{
    book_.setProtected(true);
    book_.setReadOnly(false);
}

void TZarnEditFrame::ClearInputHighlight()
{
    // Palette indexes of the template's input highlight and of white.
    constexpr int kHighlight = 57;
    constexpr int kPlain = 1;
    if (!template_)
        return;
    workbook::WorkbookUpdate update(book_);
    for (int page = 0; page < book_.sheetCount(); ++page) {
        if (!book_.sheet(page).isVisible())
            continue;
        std::vector<std::pair<int, int>> cells;
        book_.sheet(page).forEachCell([&](int col, int row, workbook::Cell& cell) {
            if (cell.style.background == kHighlight)
                cells.emplace_back(col, row);
        });
        for (const auto& [col, row] : cells) {
            workbook::CellStyle style = book_.cellStyle(page, col, row);
            if (!style.locked || template_->IsDateCell(page, col, row) || template_->IsListValueCell(page, col, row)
                || template_->IsDyListCell(page, col, row)) {
                style.background = kPlain;
                book_.setCellStyle(page, col, row, style);
            }
        }
    }
}

void TZarnEditFrame::SetCellHint(const QString& hint)
{
    if (hint == cellHint_)
        return;
    cellHint_ = hint;
    if (OnHintChange)
        OnHintChange(this);
}

QString TZarnEditFrame::formTypeName() const
{
    return FormType ? FormType->Name : QString();
}

bool TZarnEditFrame::IsXfs2008Template() const
{
    return formTypeName() == QLatin1String("TAX_XFS2008_TEMP");
}

bool TZarnEditFrame::CheckListValueChoice(int, const QString&, const QString&, const QString&, const QString&)
{
    return true;
}

// --- sheets ------------------------------------------------------------------

void TZarnEditFrame::BuildSheetList()
{
    visibleSheets_.clear();
    sheetCaptions_ = QStringList();
    for (int page = 0; page < book_.sheetCount(); ++page)
        if (book_.sheet(page).isVisible()) {
            visibleSheets_.push_back(page);
            sheetCaptions_.append(book_.sheet(page).caption());
        }
    if (visibleSheets_.empty()) {
        // The book keeps an active page; without a shown sheet the grid
        // shows none and no cell can become current.
        ssMain_->setModel(nullptr);
        return;
    }
    // The grid shows nothing yet, so the first sheet is shown even when it
    // is already the book's active page.
    showSheet(-1);
    ActivateSheet(0);
}

void TZarnEditFrame::showSheet(int page)
{
    if (page < 0) {
        ssMain_->setModel(nullptr);
        return;
    }
    const bool events = sheetEvents_;
    EnableSheetEvents(false);
    ssMain_->setSheet(&book_, page);
    overlayDirty_ = true;
    if (events)
        EnableSheetEvents(true);
}

void TZarnEditFrame::ActivateSheet(int position)
{
    if (position < 0 || position >= int(visibleSheets_.size()))
        return;
    const int page = visibleSheets_[size_t(position)];
    const bool shown = ssMain_->sheetModel() && ssMain_->model() && ssMain_->sheetModel()->sheet() == page;
    if (book_.activeSheet() != page || !shown) {
        workbook::WorkbookUpdate update(book_);
        book_.setActiveSheet(page);
        showSheet(page);
        if (template_)
            template_->SetCurrentSheet(page);
    }
    if (ssMain_->isVisible() && ssMain_->focusPolicy() != Qt::NoFocus)
        ssMain_->setFocus();
}

int TZarnEditFrame::activePage() const
{
    return visibleSheets_.empty() ? -1 : book_.activeSheet();
}

int TZarnEditFrame::GetActiveSheetPosition() const
{
    return FindSheetPosition(book_.activeSheet());
}

int TZarnEditFrame::FindSheetPosition(int pageIndex) const
{
    for (size_t i = 0; i < visibleSheets_.size(); ++i)
        if (visibleSheets_[i] == pageIndex)
            return int(i);
    return -1;
}

int TZarnEditFrame::AddSheetCopy(int pageIndex)
{
    if (!template_)
        return -1;
    const int page = template_->AddSheetCopy(pageIndex);
    visibleSheets_.push_back(page);
    sheetCaptions_.append(book_.sheet(page).caption());
    return int(visibleSheets_.size()) - 1;
}

// --- cell events -------------------------------------------------------------

void TZarnEditFrame::EnableSheetEvents(bool enable)
{
    for (const auto& c : sheetConnections_)
        disconnect(c);
    sheetConnections_.clear();
    if (ssMain_)
        ssMain_->OnCommit = nullptr;
    sheetEvents_ = enable;
    if (!enable || !ssMain_)
        return;
    ssMain_->OnCommit = [this](const QModelIndex& cell, const QString& text, const std::function<void()>& write) {
        endCellEdit(cell, text, write);
    };
    sheetConnections_.push_back(connect(ssMain_->horizontalHeader(), &QHeaderView::sectionResized, this,
                                        [this](int, int, int) { SetModified(true); }));
    sheetConnections_.push_back(connect(ssMain_->verticalHeader(), &QHeaderView::sectionResized, this,
                                        [this](int, int, int) { SetModified(true); }));
    if (ssMain_->selectionModel())
        sheetConnections_.push_back(connect(ssMain_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                                            [this](const QModelIndex&, const QModelIndex&) {
                                                cellBecameCurrent();
                                                ssMainSetSelection();
                                            }));
    sheetConnections_.push_back(connect(ssMain_, &QAbstractItemView::clicked, this, [this] { ssMainClick(); }));
}

void TZarnEditFrame::ShowCurrentCellFormula()
{
    const QModelIndex index = ssMain_->currentIndex();
    const int page = activePage();
    // No current cell, or a book being loaded: nothing of another sheet stays.
    if (!index.isValid() || page < 0 || page >= book_.sheetCount()) {
        Label1_->setText(kFormulaBarCaption);
        edtFormula_->clear();
        return;
    }
    const QString name = workbook::cellName(index.column(), index.row());
    Label1_->setText(QStringLiteral("当前单元格【") + name + QStringLiteral("】值或公式："));
    edtFormula_->setText(book_.storedText(page, index.column(), index.row()));
}

void TZarnEditFrame::cellBecameCurrent()
{
    const QModelIndex index = ssMain_->currentIndex();
    const int page = activePage();
    if (!index.isValid() || page < 0)
        return;
    ShowCurrentCellFormula();
    OldCellText = book_.displayText(page, index.column(), index.row());
    if (template_)
        SetCellHint(template_->GetCellHint(page, index.column(), index.row()));
}

void TZarnEditFrame::SetCurrentCell(int col, int row)
{
    if (!ssMain_->model())
        return;
    const QModelIndex index = ssMain_->model()->index(row, col);
    if (ssMain_->currentIndex() == index)
        cellBecameCurrent();
    else
        ssMain_->setCurrentIndex(index);
}

QString TZarnEditFrame::CurrentCellName() const
{
    const QModelIndex index = ssMain_->currentIndex();
    return index.isValid() ? workbook::cellName(index.column(), index.row()) : QString();
}

void TZarnEditFrame::FinishCellEdit()
{
    if (ssMain_)
        ssMain_->FinishEditing();
}

bool TZarnEditFrame::EnterCellText(const QString& cellName, const QString& text)
{
    int col = 0, row = 0;
    const int page = activePage();
    if (!template_ || page < 0 || !workbook::parseCellName(cellName, &col, &row))
        return false;
    SetCurrentCell(col, row);
    const QModelIndex index = ssMain_->currentIndex();
    if (!ssMain_->model() || !(ssMain_->model()->flags(index) & Qt::ItemIsEditable))
        return false;
    endCellEdit(index, text, [&] { ssMain_->model()->setData(index, text, Qt::EditRole); });
    return true;
}
