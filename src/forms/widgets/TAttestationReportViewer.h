#pragma once

#include "TZarnCustomForm.h"

#include <QTemporaryDir>
#include <memory>

class QPdfDocument;
class QPdfView;
class QPushButton;

// Shows a written attestation report (its PDF form) and saves the Word
// document or the PDF where the user chooses. Owns the folder holding both
// and removes it when it closes.
class TAttestationReportViewer : public TZarnCustomForm {
    Q_OBJECT
public:
    TAttestationReportViewer(std::unique_ptr<QTemporaryDir> folder, const QString& docx, const QString& pdf,
                             QWidget* parent = nullptr);
    ~TAttestationReportViewer() override;

    // Asks for a place and copies the file there; false when not saved.
    bool SaveDocx();
    bool SavePdf();
    QPdfDocument* Document() const { return document_; }
    QPushButton* SaveDocxButton() const { return btnDocx_; }
    QPushButton* SavePdfButton() const { return btnPdf_; }

private:
    bool saveCopy(const QString& source, const QString& filter, const QString& suffix);

    std::unique_ptr<QTemporaryDir> folder_;
    QString docx_;
    QString pdf_;
    QPdfDocument* document_;
    QPdfView* view_;
    QPushButton* btnDocx_;
    QPushButton* btnPdf_;
};

// Copies `source` to `target` through a temporary file beside it; empty when
// done, otherwise the reason.
QString CopyFileThroughTemporary(const QString& source, const QString& target);
