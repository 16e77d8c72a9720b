/*
 * Lets the user pick the install folder of an older program, lists the taxpayers in its database
 * and writes an initial-data file for each ticked one. The folder in the path box goes to
 * ConnectOldDatabase, which opens the database as source_, and LoadTaxpayerList fills the tree
 * from that source. The import button validates the ticked rows and exports only if that succeeds.
 * The ticks in the tree carry the choice between the two steps: validation may clear some, and the
 * export reads them again. The result folder is kept in a process-wide variable, so it can be read
 * after the dialog has closed.
 */
#include "TimportOldDataform.h"

#include "PredecessorImport.h"
#include "TZarnException.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// One value for the whole process, shared by all instances of the dialog, so a later export
// replaces the folder of an earlier one.
QString g_outputFolder;

const QString kCheck = QStringLiteral("数据检查");

// Trims the text and makes sure it ends in a slash: " C:/old " becomes "C:/old/". Empty text stays
// empty, because a lone slash would name the root folder and get past the isEmpty tests of the
// callers.
QString withSlash(QString folder)
{
    folder = folder.trimmed();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

// Creates the widgets as children of the dialog, so Qt deletes them with it. No database is opened
// here; that waits for the first show or for a button.
TimportOldDataform::TimportOldDataform(std::function<QString(const QString&)> accountOf, QWidget* parent)
    : QDialog(parent), accountOf_(std::move(accountOf))
{
    setObjectName(QStringLiteral("importOldDataform"));
    setWindowTitle(QStringLiteral("从旧版本导入初始化数据"));
    resize(640, 420);
    edtPath_ = new QLineEdit(this);
    edtPath_->setObjectName(QStringLiteral("edtPath"));
    auto* select = new QPushButton(QStringLiteral("选择安装目录"), this);
    select->setObjectName(QStringLiteral("seldbFile"));
    connect(select, &QPushButton::clicked, this, &TimportOldDataform::seldbFileClick);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("lvTaxpayers"));
    list_->setHeaderLabels({QStringLiteral("纳税人识别号 "), QStringLiteral("纳税人名称"), QStringLiteral("开业时间")});
    list_->setRootIsDecorated(false);
    list_->header()->resizeSection(0, 180);
    list_->header()->resizeSection(1, 360);
    // The opening date is not shown, but it must stay in the row because ValidateSelection refuses
    // a ticked taxpayer without one.
    list_->setColumnHidden(2, true);
    auto* import = new QPushButton(QStringLiteral("导入数据"), this);
    import->setObjectName(QStringLiteral("btnImport"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(import, &QPushButton::clicked, this, &TimportOldDataform::btnImportClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* path = new QHBoxLayout;
    path->addWidget(edtPath_, 1);
    path->addWidget(select);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(import);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请选择旧版本企业所得税申报软件的安装目录："), this));
    layout->addLayout(path);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
}

// Defined here and not in the header, where PredecessorSource is only declared: the unique_ptr
// needs the complete type to delete it.
TimportOldDataform::~TimportOldDataform() = default;

QString TimportOldDataform::OutputFolder()
{
    return g_outputFolder;
}

// Takes ownership and frees the former source. The tree is not refilled, so LoadTaxpayerList has
// to be called afterwards to show the new rows.
void TimportOldDataform::SetSource(std::unique_ptr<PredecessorSource> source)
{
    source_ = std::move(source);
}

void TimportOldDataform::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the dialog is shown again. The flag keeps a later one from
    // reconnecting and resetting the user's ticks.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

// Tries a folder that was put in the path box before the dialog opened. With an empty box the
// dialog simply waits for the user.
void TimportOldDataform::FormShow()
{
    const QString folder = withSlash(edtPath_->text());
    if (folder.isEmpty())
        return;
    edtPath_->setText(folder);
    // Looks for the database before connecting, so that an outdated preset folder is cleared
    // silently instead of raising the error box of ConnectOldDatabase.
    if (MdbPredecessorSource::FindDatabase(folder).isEmpty()) {
        edtPath_->clear();
        return;
    }
    // The database exists at this point, so a failure means it could not be opened; the user has
    // seen the message and the dialog closes.
    if (ConnectOldDatabase())
        LoadTaxpayerList();
    else
        reject();
}

void TimportOldDataform::seldbFileClick()
{
    const QString current = edtPath_->text().trimmed();
    // The dialog starts in the folder already entered if it exists, otherwise in the home folder.
    const QString start = !current.isEmpty() && QFileInfo(current).isDir() ? current : QDir::homePath();
    const QString folder = ZarnFileDialog::ExistingFolder(this, QStringLiteral("选择旧版本安装目录"), start);
    if (folder.isEmpty())
        return;
    edtPath_->setText(folder);
    // Unlike in FormShow, a failure leaves the dialog open, so the user can choose another folder.
    if (ConnectOldDatabase())
        LoadTaxpayerList();
}

// Opens the database below the entered folder as source_. Each failure shows its own message and
// returns false, so callers need not report it again.
bool TimportOldDataform::ConnectOldDatabase()
{
    const QString folder = withSlash(edtPath_->text());
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        ZarnMessageBox::Show(this, QStringLiteral("旧版安装目录不存在, 请正确设置安装目录"), QStringLiteral("提示"),
                             ZarnMessageBox::Icon::Error);
        return false;
    }
    const QString file = MdbPredecessorSource::FindDatabase(folder);
    if (file.isEmpty()) {
        ZarnMessageBox::Show(this, QStringLiteral("没有找到旧版本数据库,请选择正确的旧版本安装目录"),
                             QStringLiteral("提示"), ZarnMessageBox::Icon::Error);
        return false;
    }
    // The old connection is released before the new one is opened. If opening throws, source_
    // stays null, and the next click on import tries to connect again.
    source_.reset();
    try {
        source_ = std::make_unique<MdbPredecessorSource>(file);
    } catch (const TZarnException&) {
        ZarnMessageBox::Show(this, QStringLiteral("连接旧版本数据库失败"), QStringLiteral("提示"),
                             ZarnMessageBox::Icon::Error);
        return false;
    }
    return true;
}

void TimportOldDataform::LoadTaxpayerList()
{
    // Cleared before the test for a source, so without one the list ends up empty.
    list_->clear();
    if (!source_)
        return;
    for (const QVariantMap& row : source_->Taxpayers()) {
        auto* item = new QTreeWidgetItem(list_, QStringList{row.value(QStringLiteral("NSRSBH")).toString(),
                                                            row.value(QStringLiteral("NSRMC")).toString(),
                                                            row.value(QStringLiteral("CLRQ")).toString()});
        // Setting a state is what makes Qt draw the check box; each taxpayer starts out chosen.
        item->setCheckState(0, Qt::Checked);
    }
}

// Checks the ticked rows from top to bottom and stops at the first one with bad data. A taxpayer
// that already exists here does not stop the run: its row is unticked and the loop goes on.
bool TimportOldDataform::ValidateSelection()
{
    const int count = list_->topLevelItemCount();
    if (count == 0) {
        ZarnMessageBox::Show(this, QStringLiteral("没有可导入的企业信息"), QStringLiteral("提示"),
                             ZarnMessageBox::Icon::Warning);
        return false;
    }
    // A single taxpayer is ticked again even if the user had cleared it, so there is no need to
    // choose from a list of one.
    if (count == 1)
        list_->topLevelItem(0)->setCheckState(0, Qt::Checked);
    bool any = false;
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked)
            continue;
        const QString id = item->text(0).trimmed();
        // The length is taken after trimming: 14 characters are refused, 15 or 18 pass.
        if (id.size() < 15) {
            ZarnMessageBox::Show(this, QStringLiteral("旧版本系统的纳税人识别号错误，长度不能小于15位。"), kCheck,
                                 ZarnMessageBox::Icon::Warning);
            return false;
        }
        if (item->text(1).trimmed().isEmpty()) {
            ZarnMessageBox::Show(this, QStringLiteral("旧版本系统的纳税人名称不能为空"), kCheck,
                                 ZarnMessageBox::Icon::Warning);
            return false;
        }
        if (item->text(2).trimmed().isEmpty()) {
            ZarnMessageBox::Show(this, QStringLiteral("旧版本系统的开业日期不能为空"), kCheck,
                                 ZarnMessageBox::Icon::Warning);
            return false;
        }
        any = true;
        // Without a lookup function the test for an existing account is left out.
        if (accountOf_ && accountOf_(id) != QLatin1String("-1")) {
            ZarnMessageBox::Show(this,
                                 QStringLiteral("本系统已存在纳税人识别号为【%1】的企业，纳税人识别号必须唯一, "
                                                "该企业将不会导入!!!")
                                     .arg(id),
                                 QStringLiteral("企业信息"), ZarnMessageBox::Icon::Warning);
            // The export reads the tick again, so clearing it is what keeps this taxpayer out.
            item->setCheckState(0, Qt::Unchecked);
        }
    }
    if (!any) {
        ZarnMessageBox::Show(this, QStringLiteral("请先选择要导入的企业!"), QStringLiteral("提示"),
                             ZarnMessageBox::Icon::Warning);
        return false;
    }
    return true;
}

// Writes the files of the ticked rows into a new temporary folder, then publishes that folder and
// closes the dialog. On an exception the message is shown and the dialog stays open.
void TimportOldDataform::ExportTaxpayerInitData()
{
    try {
        // A private folder: the program's own folder may be read-only.
        QTemporaryDir output(QDir::tempPath() + QStringLiteral("/zarn-initdata-XXXXXX"));
        if (!output.isValid())
            throw TZarnException(QStringLiteral("Cannot create %1").arg(output.path()));
        // QTemporaryDir would otherwise delete the folder at the end of this block, before the
        // caller could read the files.
        output.setAutoRemove(false);
        const QByteArray key = ZarnSecrets::Current().DataFileKey;
        // Without a source the list is empty, no row is found below, and the source_ calls in the
        // loop are not reached.
        std::vector<QVariantMap> taxpayers = source_ ? source_->Taxpayers() : std::vector<QVariantMap>{};
        for (int i = 0; i < list_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list_->topLevelItem(i);
            if (item->checkState(0) != Qt::Checked)
                continue;
            const QString id = item->text(0);
            // Compares the untrimmed text, because the tree cell was filled from this same field.
            const auto it = std::find_if(taxpayers.begin(), taxpayers.end(), [&id](const QVariantMap& row) {
                return row.value(QStringLiteral("NSRSBH")).toString() == id;
            });
            if (it == taxpayers.end())
                continue;
            WriteInitDataFile(output.path(), *it,
                              BuildInitDataXml(*it, source_->Settings(id), source_->ReturnRows(id)), key);
        }
        // Set only after the last file is written, so a failed export leaves the former value in
        // place.
        g_outputFolder = output.path();
        accept();
    } catch (const std::exception& error) {
        const auto* zarn = dynamic_cast<const TZarnException*>(&error);
        ZarnMessageBox::Show(this, zarn ? zarn->Message() : QString::fromLocal8Bit(error.what()),
                             QStringLiteral("提示"), ZarnMessageBox::Icon::Error);
    }
}

void TimportOldDataform::btnImportClick()
{
    // A source given by a test stands for the connected database.
    if (!source_ && !ConnectOldDatabase())
        return;
    if (ValidateSelection())
        ExportTaxpayerInitData();
}
