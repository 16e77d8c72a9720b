/*
 * Shows a PDF in a multi-page view and saves copies of it or of its Word twin. The constructor
 * takes over the temporary folder and the two paths in it, builds the window and wires the
 * buttons. Both save buttons go through saveCopy, which asks for a target and hands the copying to
 * CopyFileThroughTemporary. The files must stay in place as long as the window lives, since each
 * save reads its source afresh.
 */
#include "TAttestationReportViewer.h"

#include "SafeFileWriter.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QVBoxLayout>

// Reads the whole source into memory before writing. A read failure names only the file, because
// the user never chose its folder; a write failure gives the full target path the user picked.
QString CopyFileThroughTemporary(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取文件“%1”").arg(QFileInfo(source).fileName());
    if (!SafeFileWriter::WriteAll(target, in.readAll()))
        return QStringLiteral("无法写入文件“%1”").arg(target);
    return {};
}

TAttestationReportViewer::TAttestationReportViewer(std::unique_ptr<QTemporaryDir> folder, const QString& docx,
                                                   const QString& pdf, QWidget* parent)
    : TZarnCustomForm(parent), folder_(std::move(folder)), docx_(docx), pdf_(pdf)
{
    setObjectName(QStringLiteral("TAttestationReportViewer"));
    setWindowTitle(QStringLiteral("鉴证报告"));
    // Closing deletes the object, so it must be created with new, and pointers to it end with the
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(900, 760);
    auto* layout = new QVBoxLayout(this);
    document_ = new QPdfDocument(this);
    document_->load(pdf_);
    view_ = new QPdfView(this);
    view_->setObjectName(QStringLiteral("pdfView"));
    view_->setDocument(document_);
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    layout->addWidget(view_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnDocx_ = new QPushButton(QStringLiteral("保存Word文档(&W)"), this);
    btnDocx_->setObjectName(QStringLiteral("btnSaveDocx"));
    btnPdf_ = new QPushButton(QStringLiteral("保存PDF文件(&P)"), this);
    btnPdf_->setObjectName(QStringLiteral("btnSavePdf"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addWidget(btnDocx_);
    buttons->addWidget(btnPdf_);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(btnDocx_, &QPushButton::clicked, this, [this] { SaveDocx(); });
    connect(btnPdf_, &QPushButton::clicked, this, [this] { SavePdf(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

TAttestationReportViewer::~TAttestationReportViewer() = default;

// False covers both a cancelled dialog, which stays silent, and a failed copy, which has already
// been reported here, so callers need no message of their own.
bool TAttestationReportViewer::saveCopy(const QString& source, const QString& filter, const QString& suffix)
{
    // The proposed name drops only the last extension: "a.2024.pdf" gives "a.2024" and then the
    // suffix again.
    QString file = ZarnFileDialog::SaveFileName(this, QStringLiteral("保存鉴证报告"),
                                                QFileInfo(source).completeBaseName() + suffix, filter);
    if (file.isEmpty())
        return false;
    // The comparison ignores case, so "x.PDF" stays as typed, while "x.doc" saved as Word becomes
    // "x.doc.docx".
    if (!file.endsWith(suffix, Qt::CaseInsensitive))
        file += suffix;
    const QString problem = CopyFileThroughTemporary(source, file);
    if (!problem.isEmpty()) {
        ZarnMessageBox::Show(this, problem, QStringLiteral("提示"), ZarnMessageBox::Icon::Error);
        return false;
    }
    return true;
}

bool TAttestationReportViewer::SaveDocx()
{
    return saveCopy(docx_, QStringLiteral("Word文档 (*.docx)"), QStringLiteral(".docx"));
}

bool TAttestationReportViewer::SavePdf()
{
    return saveCopy(pdf_, QStringLiteral("PDF文件 (*.pdf)"), QStringLiteral(".pdf"));
}
