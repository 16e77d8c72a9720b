// The editing frame's form-data XML, packages and filing files.

#include "TZarnEditFrame.h"

#include "SystemErrorText.h"

#include "DesStreamCipher.h"
#include "EditFrameRoutines.h"
#include "FileErrors.h"
#include "FormDataXmlCheck.h"
#include "FormFileRoutines.h"
#include "GbkCodec.h"
#include "FilingXmlImport.h"
#include "SystemErrorText.h"
#include "ZarnMessageBox.h"
#include "TZFDGenerator.h"
#include "TZarnAccountHelper.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "TZarnFormMD.h"
#include "TZarnFormType.h"
#include "TZarnGlobals.h"
#include "WorkbookStream.h"
#include "XlsxExporter.h"
#include "ZarnSecrets.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The cipher adds at most two blocks to the XML it carries.
constexpr qint64 kMaxFilingFileSize = kMaxFilingXmlBytes + 16;

} // namespace

// Throws instead of returning an empty array when no form is open or a value is refused, so
// callers need no check for emptiness. A sheetIndex of -1 is what the exports here pass when no
// separate sheets are listed.
QByteArray TZarnEditFrame::GetFormDataStream(int sheetIndex)
{
    if (!template_)
        throw TZarnException(QStringLiteral("没有打开的报表"));
    // Export and filing both read the form-data XML here: an error value or
    // a text in an amount never leaves the form.
    if (const QString refusal = template_->UnfileableMessage(sheetIndex); !refusal.isEmpty())
        throw TZarnException(refusal);
    return template_->BuildFormDataXml(sheetIndex)->data();
}

// Creates the settings object on the first call and then applies the form's own property text to
// it. Without an open template the object keeps its default values.
void TZarnEditFrame::ReadDataSetting()
{
    if (!dataSetting_)
        dataSetting_ = std::make_unique<TZarnFormDataSetting>();
    if (template_)
        ApplyDataSettingText(*dataSetting_, template_->GetFormProperty(QStringLiteral("FORM.DATA.SETTING")));
}

QString TZarnEditFrame::taxpayerId() const
{
    return context_.Accounts->GetTaxPayerID(FormMD ? FormMD->AccountID : GetAccountID());
}

// Gives an empty name when no form record is loaded, since the period in the name comes from that
// record.
QString TZarnEditFrame::GetDataFileName()
{
    if (!FormMD)
        return {};
    return FormatExportFileName(QStringLiteral("taxML_QYSDS2008ND"), taxpayerId(), QStringLiteral(".dat"),
                                FormMD->BizDateBegin, FormMD->BizDateEnd);
}

// Builds one package from the form-data XML and, if wanted, the workbook. The XML is produced and
// checked first, so a refused form throws before anything is packed. sheetIndex narrows only the
// XML; the workbook part is always the whole book.
QByteArray TZarnEditFrame::BuildZfdStream(bool withWorkbook, bool forSubmission, int sheetIndex)
{
    const QByteArray xml = GetFormDataStream(sheetIndex);
    const QString problem = CheckFormDataXml(xml);
    if (!problem.isEmpty())
        throw TZarnException(problem);
    // Settings that already exist are used as they stand; they are read here only when no earlier
    // call has done so.
    if (!dataSetting_)
        ReadDataSetting();
    TZFDGenerator generator(QFileInfo(FileName).fileName(), ZarnSecrets::Current().FormFileKey);
    // A package for submission and one for export may differ in both encryption and compression,
    // so the two choices must follow the same flag.
    generator.SetEncryptorKind(forSubmission ? dataSetting_->PackageEncryptorKind()
                                             : dataSetting_->ExportEncryptorKind());
    generator.SetCompressorKind(forSubmission ? dataSetting_->PackageCompressorKind()
                                              : dataSetting_->ExportCompressorKind());
    const QByteArray workbook = withWorkbook ? workbook::WorkbookStream::save(book_) : QByteArray();
    return generator.Generate(workbook, xml);
}

// With no sheets listed, folder is itself the path of the single file to write. Otherwise one file
// is written per entry: folder "out" and name "a.dat" give "out/a.dat", while a blank folder
// leaves just "a.dat". The first failed save ends the run with false, and files written before it
// stay on disk.
bool TZarnEditFrame::ExportFilingFiles(const QString& folder, bool withWorkbook, const SheetFiles& sheets)
{
    const bool encrypt = FormType && FormType->EncryptsFilingFiles();
    const auto fileData = [&](int sheetIndex) {
        QByteArray data = BuildZfdStream(withWorkbook, false, sheetIndex);
        // This DES layer goes around the finished package and is separate from the encryptor
        // chosen inside it. ImportFilingXml removes a layer made with the same key, under the same
        // form type condition.
        if (encrypt) {
            QBuffer plain(&data);
            plain.open(QIODevice::ReadOnly);
            data = CryptStreamDES(plain, true, ZarnSecrets::Current().DataFileKey)->data();
        }
        return data;
    };
    if (sheets.empty())
        return SaveStreamToFile(fileData(-1), folder);
    bool written = false;
    for (const auto& [name, sheetIndex] : sheets) {
        const QString path = folder.trimmed().isEmpty() ? name : folder + QLatin1Char('/') + name;
        if (!SaveStreamToFile(fileData(sheetIndex), path))
            return false;
        written = true;
    }
    return written;
}

// Checks everything it can before touching a cell: write permission, mapping, size, decryption,
// parsing, match with this form, then identity. False means nothing was imported, and declined
// tells the user's "no" apart from the other causes; refused content throws. After the import,
// events are restored and the findings rebuilt.
bool TZarnEditFrame::ImportFilingXml(QIODevice* stream, int* notTaken, bool* declined)
{
    // Both outputs are set before the first return, so a caller can read them after a false result
    // too.
    if (notTaken)
        *notTaken = 0;
    if (declined)
        *declined = false;
    if (!template_ || !FormType)
        return false;
    // Figures imported into a form the user may not write could never be
    // stored: the import is refused before any cell changes.
    if (FormWriteRefusal refusal = template_->WriteRefusal(SavePath, this))
        throw TFormWriteRefused(std::move(refusal));
    const QString mapping = GetTemplatePath(*context_.Globals) + formTypeName() + QStringLiteral(".xml");
    // Without a mapping file a form still reads back its own filing files.
    if (!template_->LoadMappingFile(mapping) && !FormType->HasFilingXmlExport())
        return false;
    if (!stream || !stream->seek(0))
        return false;
    // Checked before readAll, so an oversized file is never loaded into memory. The limit leaves
    // room for cipher padding because the bytes may still be encrypted here.
    if (stream->size() > kMaxFilingFileSize)
        throw TZarnException(QStringLiteral("导入文件过大"));
    QByteArray bytes = stream->readAll();
    if (bytes.isEmpty())
        throw TZarnException(QString::fromUtf16(kEmptyFilingXmlRefusal));
    if (FormType->EncryptsFilingFiles()) {
        QBuffer cipher(&bytes);
        cipher.open(QIODevice::ReadOnly);
        bytes = CryptStreamDES(cipher, false, ZarnSecrets::Current().DataFileKey)->data();
    }

    // The whole file is read and checked before any cell changes.
    std::vector<TOTExport> items;
    QString root;
    if (const QString refusal = ReadFilingXmlItems(bytes, items, &root); !refusal.isEmpty())
        throw TZarnException(refusal);
    // Well-formed XML can still belong to another form, so its root and items are compared with
    // the open template.
    if (const QString refusal = FilingXmlMismatch(*template_, root, items); !refusal.isEmpty())
        throw TZarnException(refusal);
    // Another taxpayer's or period's figures are taken only when the user
    // wants them; the taxpayer and period themselves stay the form's.
    TFilingIdentity own;
    own.Taxpayer = taxpayerId();
    own.Name = context_.Accounts->GetFullName(FormMD ? FormMD->AccountID : GetAccountID());
    if (FormMD) {
        own.Begin = FormMD->BizDateBegin.date();
        own.End = FormMD->BizDateEnd.date();
    }
    const TFilingIdentityCheck identity = FilingXmlIdentity(*template_, items, own);
    // The question appears only when there are differences; a file that matches the form goes
    // straight on.
    if (!identity.Differences.isEmpty()
        && ZarnMessageBox::Show(this, ForeignFilingQuestion(identity.Differences), QStringLiteral("报表导入"),
                                ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes) {
        if (declined)
            *declined = true;
        return false;
    }
    // The identity items are dropped even when the user has agreed to foreign figures, so the
    // import cannot overwrite the form's taxpayer or period.
    std::erase_if(items, [&](const TOTExport& item) { return identity.Paths.count(item.ObjName) > 0; });
    // The former state is remembered rather than assumed to be on, so a caller that had already
    // switched sheet events off finds them still off afterwards. The catch block restores it as
    // well before passing the exception on.
    const bool events = sheetEvents_;
    EnableSheetEvents(false);
    std::vector<TImportProblem> problems;
    try {
        problems = template_->ImportValues(items, codeTables(), root);
    } catch (...) {
        EnableSheetEvents(events);
        throw;
    }
    EnableSheetEvents(events);
    SetModified(true);
    // The findings judged the values the import replaced: the form is
    // checked again, and the frames follow the new findings.
    LoadValidationRules();
    ShowCurrentCellFormula();
    // Messages wait until the events and findings are up to date. The counts add up: two problems
    // with 2 and 3 values not taken leave notTaken at 5, and the result is still true.
    for (const TImportProblem& problem : problems) {
        ZarnMessageBox::Show(this, problem.Text, problem.Caption, ZarnMessageBox::Icon::Error);
        if (notTaken)
            *notTaken += problem.NotTaken;
    }
    return true;
}

bool TZarnEditFrame::ImportFilingXmlFile(const QString& path, int* notTaken, bool* declined)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TZarnException(QStringLiteral("无法打开导入文件：%1").arg(FileErrorText(file)));
    return ImportFilingXml(&file, notTaken, declined);
}

// Writes the data XML beside a saved form, but only for form types that ask for it and can export
// filing XML. A refusal thrown for one sheet ends the loop, so later sheets are not written, while
// those before it remain.
void TZarnEditFrame::ExportDataXmlFiles()
{
    if (!template_ || !FormType || !FormMD || !FormType->WritesDataXmlOnSave() || !FormType->HasFilingXmlExport())
        return;
    try {
        const QString folder = GetAccountDataPath(*context_.Globals, FormMD->AccountID);
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        const QString taxpayer = taxpayerId();
        std::vector<std::pair<QString, int>> sheets;
        template_->GetXmlExportSheets(sheets);
        // A form that names no separate sheets gets one file from its general name pattern, with
        // -1 as the sheet.
        if (sheets.empty())
            sheets.emplace_back(template_->GetExportFileNamePattern(), -1);
        for (const auto& [pattern, sheet] : sheets) {
            const QString name = FormatExportFileName(pattern, taxpayer, QStringLiteral(".xml"),
                                                      FormMD->BizDateBegin, FormMD->BizDateEnd);
            // Only a plain name may become a file inside the account folder.
            if (!IsPlainFileName(name))
                continue;
            // The name is appended without a separator, so the folder path has to end with one.
            SaveStreamToFile(GetFormDataStream(sheet), folder + name);
        }
    } catch (const std::exception&) {
        // The form itself is saved; the data XML files are a by-product.
    }
}

// Exports the sheets with the given captions in the order of the captions, not of the tabs.
// Captions that match no sheet are skipped, and only when none match is the export refused. reason
// receives an empty text on success.
bool TZarnEditFrame::ExportWorkbook(const QString& file, const QStringList& captions, QString* reason)
{
    std::vector<int> pages;
    for (const QString& caption : captions)
        for (int position = 0; position < sheetCaptions_.size(); ++position)
            if (sheetCaptions_[position] == caption && std::size_t(position) < visibleSheets_.size()) {
                // A tab's position is not its page number in the book: with hidden sheets,
                // position 2 may stand for page 4, and visibleSheets_ translates between them.
                pages.push_back(visibleSheets_[std::size_t(position)]);
                break;
            }
    const QString problem = pages.empty() ? QStringLiteral("没有要导出的表单")
                                          : workbook::XlsxExporter::writeFile(book_, pages, file);
    if (reason)
        *reason = problem;
    return problem.isEmpty();
}
