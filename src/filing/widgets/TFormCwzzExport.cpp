// The statement export of the general ledger window.
#include "TFormCwzz.h"

#include "FinancialStatements.h"
#include "LedgerWindowParts.h"
#include "StatementWorkbook.h"
#include "TWaitForm.h"
#include "TZarnGlobals.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kFilter = QStringLiteral("Excel文件(*.xlsx)");

} // namespace

QString TFormCwzz::TemplatePath() const
{
    return globals_.BinFolder() + QStringLiteral("kjzdb");
}

bool TFormCwzz::CheckFileNotInUse(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return false;
    // LibreOffice marks a document it has open with a lock file beside it.
    if (QFileInfo::exists(info.absolutePath() + QStringLiteral("/.~lock.") + info.fileName() + QLatin1Char('#')))
        return true;
    const int fd = ::open(QFile::encodeName(info.absoluteFilePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool held = false;
    // A record lock of another process (LibreOffice and most programs) ...
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
        held = true;
    // ... or a whole-file lock.
    if (!held) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::flock(fd, LOCK_UN);
        else
            held = errno == EWOULDBLOCK;
    }
    ::close(fd);
    return held;
}

void TFormCwzz::btnExcelClick()
{
    if (!folder_)
        return;
    const QString caption = QApplication::applicationDisplayName();
    if (state_.fiscalYear.isEmpty()) {
        ZarnMessageBox::Show(this, QStringLiteral("帐套没有会计年度，无法导出财务报表"), caption,
                             ZarnMessageBox::Icon::Warning);
        return;
    }
    // Said before the file dialog: without balances there is no period to
    // report on, and nothing the user picks would change that.
    if (state_.periods.isEmpty()) {
        ZarnMessageBox::Show(this, NoBalancesText(), caption, ZarnMessageBox::Icon::Warning);
        return;
    }
    // The export asks about an existing file itself (the name may still get
    // its extension), so the dialog does not ask as well.
    QString fileName = ZarnFileDialog::SaveFileNameUnconfirmed(
        this, QStringLiteral("导出财务报表"), state_.companyName + QStringLiteral("-会计制度报表"), kFilter);
    if (fileName.isEmpty())
        return;
    if (!fileName.toUpper().contains(QStringLiteral(".XLSX")))
        fileName += QStringLiteral(".xlsx");
    if (QFileInfo::exists(fileName)) {
        if (ZarnMessageBox::Show(this, QStringLiteral("保存目录下已有同名文件存在，确定覆盖？"), caption,
                                 ZarnMessageBox::Icon::Question,
                                 QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return;
        if (CheckFileNotInUse(fileName)) {
            ZarnMessageBox::Show(this, QStringLiteral("要覆盖的文件已被打开，无法覆盖，请先关闭文件！"), caption,
                                 ZarnMessageBox::Icon::Warning);
            return;
        }
    }
    ExportStatements(fileName);
}

void TFormCwzz::ExportStatements(const QString& fileName)
{
    bool written = false;
    ShowLedgerErrors(this, [&] {
        TWaitFormScope wait(this, QStringLiteral("正在导出财务报表，请稍候..."));
        StatementInputs inputs;
        inputs.fiscalYear = state_.fiscalYear;
        inputs.companyName = state_.companyName;
        inputs.firstLevelLength = state_.firstLevelLength;
        inputs.firstPeriod = PeriodNumber(state_.firstPeriod);
        inputs.begin = PeriodNumber(bgn_->currentText());
        inputs.end = PeriodNumber(end_->currentText());
        // The existing file is replaced only by a complete new one.
        WriteStatementWorkbook(TemplatePath(), fileName, ComputeStatements(*folder_, inputs));
        written = true;
    });
    if (written)
        ZarnMessageBox::Show(this, QStringLiteral("财务报表导出成功"), QApplication::applicationDisplayName(),
                             ZarnMessageBox::Icon::Information);
}
