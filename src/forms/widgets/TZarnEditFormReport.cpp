// The editor window's attestation report: a Word document built from the
// form's report sheet, shown as a PDF made by LibreOffice headless.

#include "TZarnEditForm.h"

#include "AttestationReport.h"
#include "DocxWriter.h"
#include "TAttestationReportViewer.h"
#include "TWaitForm.h"
#include "TZarnEditFrame.h"
#include "TZarnException.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// File-wide converter settings, read by convertToPdf and replaced by SetReportConverter. The bound
// is in milliseconds, so 120000 is two minutes.
QString g_officeProgram = QStringLiteral("soffice");
int g_officeTimeoutMs = 120000;

// Converts `docx` into a PDF beside it with LibreOffice headless, in a
// profile of its own and within the time bound (a hung converter is
// killed); the PDF's path, or empty when that failed.
QString convertToPdf(const QString& docx, const QString& profile)
{
    QProcess office;
    office.setProgram(g_officeProgram);
    // Arguments go in as a list, so spaces in a path need no quoting. UserInstallation takes a
    // URL, not a plain path, hence fromLocalFile; a separate profile keeps this run independent of
    // a LibreOffice the user has open.
    office.setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                         QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                         QStringLiteral("pdf"), QStringLiteral("--outdir"), QFileInfo(docx).absolutePath(), docx});
    office.start();
    if (!office.waitForStarted(10000))
        return {};
    if (!office.waitForFinished(g_officeTimeoutMs)) {
        office.kill();
        // Gives the killed process time to end before the QProcess object is destroyed.
        office.waitForFinished(5000);
        return {};
    }
    // LibreOffice names its output after the input; completeBaseName drops just the last suffix,
    // so "a.b.docx" is looked for as "a.b.pdf".
    const QString pdf = QFileInfo(docx).absolutePath() + QLatin1Char('/') + QFileInfo(docx).completeBaseName()
        + QStringLiteral(".pdf");
    // The exit code alone is not enough, since soffice can end with 0 without writing a file.
    if (office.exitStatus() != QProcess::NormalExit || office.exitCode() != 0 || !QFileInfo(pdf).isFile())
        return {};
    return pdf;
}

} // namespace

void TZarnEditForm::SetReportConverter(const QString& program, int timeoutMs)
{
    // An empty program or a bound of zero or less brings back the default for that setting.
    g_officeProgram = program.isEmpty() ? QStringLiteral("soffice") : program;
    g_officeTimeoutMs = timeoutMs > 0 ? timeoutMs : 120000;
}

void TZarnEditForm::connectReportAction()
{
    QAction* action = Action("actExptoWord");
    action->setEnabled(true);
    connect(action, &QAction::triggered, this, [this] { guarded([this] { ExportAttestationReport(); }); });
    // Offered only while the export menu is open on a form with a report.
    connect(mnuExport_, &QMenu::aboutToShow, this, [this, action] {
        // Asked anew at each opening, because the frame and its book can change while the window
        // lives.
        action->setVisible(editFrame_ && AttestationReport::HasReport(editFrame_->Book()));
    });
    connect(mnuExport_, &QMenu::aboutToHide, this, [action] { action->setVisible(false); });
}

void TZarnEditForm::ExportAttestationReport()
{
    if (!editFrame_ || !AttestationReport::HasReport(editFrame_->Book()))
        return;
    workbook::Workbook& book = editFrame_->Book();
    const int sheet = AttestationReport::FindReportSheet(book, editFrame_->Template());
    if (sheet < 0)
        return;
    DocxWriter document;
    {
        // The events are put back to the frame's loaded state, on the normal path and on an
        // exception alike, so a failed build does not leave the sheet silent.
        const bool events = editFrame_->Loaded();
        editFrame_->EnableSheetEvents(false);
        try {
            AttestationReport(book, sheet).Build(document);
        } catch (...) {
            editFrame_->EnableSheetEvents(events);
            throw;
        }
        editFrame_->EnableSheetEvents(events);
    }

    // The directory and its contents vanish with this object, so an early return or a throw cleans
    // up by itself.
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid())
        throw TZarnException(QStringLiteral("无法建立临时目录"));
    const QString docx = folder->filePath(QStringLiteral("鉴证报告.docx"));
    if (const QString problem = document.save(docx); !problem.isEmpty())
        throw TZarnException(problem);

    SetWaitText(QStringLiteral("正在生成鉴证报告，请稍候..."));
    ShowWaitForm(this);
    // Blocks this thread: with the defaults up to 10 s to start, 120 s to run and 5 s to die, 135
    // s in all. The wait form goes before any message box opens.
    const QString pdf = convertToPdf(docx, folder->filePath(QStringLiteral("office-profile")));
    HideWaitForm();
    if (pdf.isEmpty()) {
        QApplication::beep();
        if (ZarnMessageBox::Show(this, QStringLiteral("启动word失败, 请检查"), QStringLiteral("警告"),
                                 ZarnMessageBox::Icon::Warning, QMessageBox::Ok | QMessageBox::Cancel)
            != QMessageBox::Ok)
            return;
        // Without a preview the document is saved as it is.
        QString file = ZarnFileDialog::SaveFileName(this, QStringLiteral("保存鉴证报告"),
                                                    QStringLiteral("鉴证报告.docx"),
                                                    QStringLiteral("Word文档 (*.docx)"));
        if (file.isEmpty())
            return;
        // "a.DOCX" is kept, while "a" becomes "a.docx".
        if (!file.endsWith(QStringLiteral(".docx"), Qt::CaseInsensitive))
            file += QStringLiteral(".docx");
        // The copy has to happen here, as the source disappears with the folder on return.
        if (const QString problem = CopyFileThroughTemporary(docx, file); !problem.isEmpty())
            throw TZarnException(problem);
        return;
    }
    // The viewer takes over the folder, because both paths point into it and the files must
    // outlive this method.
    auto* viewer = new TAttestationReportViewer(std::move(folder), docx, pdf, this);
    viewer->show();
    ZarnMessageBox::Show(this, QStringLiteral("鉴证报告导出成功, 请保存文件"), QStringLiteral("提示"),
                         ZarnMessageBox::Icon::Information);
}
