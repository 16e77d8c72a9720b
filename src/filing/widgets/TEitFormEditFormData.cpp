// The navigator's work on form data: a new annual return filled from the
// account's initial-data file, and the export of a return set's
// declaration files into one folder.
#include "TEitFormEditForm.h"

#include "EitInitDataFile.h"
#include "ErrorReasonText.h"
#include "FormFileRoutines.h"
#include "SafeFileWriter.h"
#include "SystemErrorText.h"
#include "TWaitForm.h"
#include "TXmlDDocument.h"
#include "TXmlDElement.h"
#include "TZarnAccountHelper.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TZarnGlobals.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace {

// Goes down one named child at a time and gives null at the first step that is missing. A null
// start is accepted too, so the caller tests only the end result.
const TXmlDNode* path(const TXmlDNode* node, std::initializer_list<const char*> steps)
{
    for (const char* step : steps) {
        if (!node)
            return nullptr;
        node = node->FindChild(QString::fromLatin1(step));
    }
    return node;
}

// A null node and a missing child both give an empty text, which the callers below skip just like
// a blank value.
QString childText(const TXmlDNode* node, const QString& name)
{
    const TXmlDNode* child = node ? node->FindChild(name) : nullptr;
    return child ? child->GetText() : QString();
}

} // namespace

// Runs the private overload of the work and drops its count of writes.
void TEitFormEditForm::ApplyInitialData()
{
    applyInitialData();
}

// Gives the number of cells written. Zero stands for every early way out as well as for a file
// with nothing to fill, so a caller can't tell these apart. Fixed cells come first, then the loss
// rows for the form types that take them.
int TEitFormEditForm::applyInitialData()
{
    TZarnEditFrame* frame = editFrame();
    if (!editForm_ || !frame || !frame->Template() || !editForm_->FormMD())
        return 0;
    // A form the user may not write takes no initial data: it could never
    // be stored (the editor shows it read-only).
    if (frame->Template()->WriteRefusal(frame->SavePath, frame))
        return 0;
    QString file;
    try {
        // An account whose data folder can't be determined counts as one without initial data, so
        // the throw ends here quietly.
        file = GetAccountDataPath(*frame->Context().Globals, AccountID) + QLatin1String(eitinit::kStoredFileName);
    } catch (const std::exception&) {
        return 0;
    }
    // The file is decrypted in memory: its clear text never touches the disk.
    QFile in(file);
    // The size is tested before readAll, so an oversized file is never loaded into memory. A file
    // of exactly the limit still passes.
    if (!QFileInfo(file).isFile() || in.size() > eitinit::kMaxFileBytes || !in.open(QIODevice::ReadOnly))
        return 0;
    std::unique_ptr<TXmlDDocument> document;
    try {
        // Content that can't be read with the key throws and is treated like a missing file: no
        // cell has been touched yet.
        document = eitinit::Read(in.readAll(), ZarnSecrets::Current().DataFileKey);
    } catch (const std::exception&) {
        return 0;
    }
    // The node pointers from here on are borrowed from the document, which has to outlive both
    // loops.
    const TXmlDNode* root = document ? document->GetDocumentElement() : nullptr;
    if (!root)
        return 0;
    TZarnTemplate& tpl = *frame->Template();
    const int typeId = editForm_->FormMD()->FormType;
    int writes = 0;
    // When a step of this path is missing, values is null, each text comes back empty and the loop
    // writes nothing. The loss rows are still tried.
    const TXmlDNode* values = path(root, {"body", "TAX", "QYSDSND"});
    for (const eitnav::InitCell& cell : eitnav::InitCellsFor(typeId)) {
        const QString text = childText(values, cell.Element);
        // Trimming serves only this test. The cell gets the text as it stands in the file,
        // surrounding spaces included.
        if (text.trimmed().isEmpty())
            continue;
        tpl.SetCellText(cell.Sheet, cell.Cell, text);
        ++writes;
    }
    if (!eitnav::TakesLossRows(typeId))
        return writes;
    const TXmlDNode* rows = path(root, {"body", "TAX", "InitData", "mbks"});
    for (const eitnav::LossCell& cell : eitnav::LossCells()) {
        const TXmlDNode* row = rows ? rows->FindChild(cell.Row) : nullptr;
        // The mere presence of KSYLE decides whether a row counts. Without that element all fields
        // of the row are skipped; with an empty one the other fields are still written.
        if (!row || !row->FindChild(QStringLiteral("KSYLE")))
            continue;
        const QString text = childText(row, cell.Field);
        if (text.trimmed().isEmpty())
            continue;
        tpl.SetCellText(eitnav::kLossSheet, cell.Cell, text);
        ++writes;
    }
    return writes;
}

namespace {

// Makes the folders from `root` (which exists) down to `path`, adding each
// one it made to `made`, shallowest first; the reason of a failure, else
// empty.
QString MakeFolders(const QString& root, const QString& path, QStringList& made)
{
    // Both paths are cleaned so that the text comparison below isn't misled by a trailing slash or
    // a ".." step.
    const QString from = QDir::cleanPath(root);
    const QString to = QDir::cleanPath(path);
    // The slash added to the prefix matters: without it "/a/bc" would pass as lying inside "/a/b".
    if (to != from && !to.startsWith(from + QLatin1Char('/')))
        return SystemErrorText(ENOENT);
    QString folder = from;
    // With root "/out" and path "/out/A/B" the remainder is "/A/B", so "/out/A" is handled first
    // and "/out/A/B" second. Equal paths leave no parts and make nothing.
    for (const QString& part : to.mid(from.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        folder += QLatin1Char('/') + part;
        const QFileInfo info(folder);
        if (info.isDir())
            continue;
        // exists() follows links and is false for a dangling one, hence the extra link test. A
        // link to a real folder has already passed as a folder above.
        if (info.exists() || info.isSymLink())
            return QStringLiteral("“%1”已存在，不是文件夹").arg(QDir::toNativeSeparators(folder));
        // errno has to be read before any other call can change it. Folders made earlier in the
        // loop stay listed in made, so the caller can take them away again.
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0)
            return SystemErrorText(errno);
        made << folder;
    }
    return {};
}

} // namespace

// Gathers everything to write as pairs of relative path and content, and only then touches the
// disk. The user's questions come first, so cancelling the folder choice leaves nothing behind.
void TEitFormEditForm::ExportDeclarationFiles()
{
    TZarnEditFrame* frame = editFrame();
    if (!editForm_ || !frame)
        return;
    const QString caption = QStringLiteral("报表导出");
    if (!editForm_->CanExportFilingXml())
        return;
    const TZarnEditForm::FilingFileNames names = editForm_->GetFilingXmlFileNames();
    const TZarnFormMD* form = editForm_->FormMD();
    const TZarnFormType* type = editForm_->FormType();
    if (names.empty() || !form || !type || !frame->Template()) {
        ZarnMessageBox::Show(this, QStringLiteral("该报表不支持导出申报报盘文件！"), caption,
                             ZarnMessageBox::Icon::Warning);
        return;
    }
    // A template's pattern names a file of its group folder, never a path.
    for (const auto& [name, page] : names)
        if (!IsPlainFileName(name)) {
            ZarnMessageBox::Show(this, QStringLiteral("导出文件名“%1”不是有效的文件名，无法导出申报报盘文件！").arg(name),
                                 caption, ZarnMessageBox::Icon::Warning);
            return;
        }
    const TZarnEditFrameContext& context = frame->Context();
    const QDate start = form->BizDateBegin.date();
    const QDate end = form->BizDateEnd.date();
    const auto failed = [this, &caption] {
        ZarnMessageBox::Show(this, QStringLiteral("导出申报报盘失败！"), caption, ZarnMessageBox::Icon::Error);
    };

    std::vector<std::pair<QString, QByteArray>> entries;
    // For these form types, the statement files already stored in the account's folder can travel
    // along with the declaration.
    if (eitnav::ExportsStatementFiles(type->Name)) {
        const QString key = eitnav::StatementFileKey(start, end, context.Accounts->GetTaxPayerID(form->AccountID));
        const QString folder = GetAccountDataPath(*context.Globals, form->AccountID);
        QStringList kinds;
        const QFileInfoList files =
            QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& info : files) {
            const QString name = info.fileName();
            // chopped(4) takes off ".xml", so the key has to occur in the stem of the name.
            if (!name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) || !name.chopped(4).contains(key))
                continue;
            const std::optional<eitnav::StatementFile> kind = eitnav::ClassifyStatementFile(name);
            if (!kind)
                continue;
            QFile in(info.filePath());
            // One unreadable statement file ends the whole export, at a point where nothing has
            // been written.
            if (!in.open(QIODevice::ReadOnly)) {
                failed();
                return;
            }
            entries.emplace_back(kind->GroupFolder + QLatin1Char('/') + name, in.readAll());
            kinds << kind->Kind;
        }
        // Answering no drops only the statement files found here. The form's own files are still
        // exported.
        if (!entries.empty() &&
            ZarnMessageBox::Show(this,
                                 QStringLiteral("您已填写“") + eitnav::KindList(kinds) +
                                     QStringLiteral("’，是否需要一起导出？"),
                                 caption, ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No) !=
                QMessageBox::Yes)
            entries.clear();
    }

    const QString chosen = ZarnFileDialog::ExistingFolder(this, QStringLiteral("选择导出目录"));
    if (chosen.isEmpty())
        return;
    // The closing slash lets the relative paths be appended directly.
    const QString base = QDir(chosen).filePath(
                             eitnav::ExportFolderName(context.Accounts->GetFullName(form->AccountID), start, end)) +
                         QLatin1Char('/');
    // An empty reason means success throughout. The inner block ends the wait window's scope
    // before a result message appears.
    QString reason;
    {
        TWaitFormScope wait(this, QStringLiteral("正在导出申报报盘文件，请稍候..."));
        // What this export made, so that a failed one leaves nothing of it:
        // files that were there before stay as they were (each is replaced
        // only once its new text is whole).
        QStringList madeFolders;
        QStringList madeFiles;
        try {
            const QString description = eitnav::SafeFolderComponent(type->Description);
            for (const auto& [name, page] : names) {
                // The folder comes from the file name's prefix, else from the form type's
                // description, else it is "_", so the relative path never starts with a slash.
                QString group = eitnav::StatementGroupByPrefix(name);
                if (group.isEmpty())
                    group = description.isEmpty() ? QStringLiteral("_") : description;
                // All contents are built before the first write, so a throw here leaves the disk
                // untouched. These entries follow the statement files: on an equal relative path
                // the freshly built one is written last and stays.
                entries.emplace_back(group + QLatin1Char('/') + name, frame->Template()->BuildFormDataXml(page)->data());
            }
            for (const auto& [relative, content] : entries) {
                const QString target = base + relative;
                reason = MakeFolders(chosen, QFileInfo(target).absolutePath(), madeFolders);
                if (!reason.isEmpty())
                    break;
                // Has to be asked before the write, since afterwards the file exists either way
                // and the clean-up couldn't tell new files from old ones.
                const bool existed = QFileInfo::exists(target);
                QString error;
                if (!SafeFileWriter::WriteAll(target, content, &error)) {
                    reason = SystemErrorText(error);
                    break;
                }
                if (!existed)
                    madeFiles << target;
            }
        } catch (const std::exception& e) {
            reason = ErrorReasonText(e);
        }
        if (!reason.isEmpty()) {
            // Files go first because rmdir removes only empty folders. The folders follow in
            // reverse, deepest first, and one that holds something else stays.
            for (const QString& file : std::as_const(madeFiles))
                QFile::remove(file);
            for (auto it = madeFolders.crbegin(); it != madeFolders.crend(); ++it)
                QDir().rmdir(*it);
        }
    }
    if (!reason.isEmpty()) {
        ZarnMessageBox::Show(this, QStringLiteral("导出申报报盘失败：%1").arg(reason), caption,
                             ZarnMessageBox::Icon::Error);
        return;
    }
    ZarnMessageBox::Show(this, QStringLiteral("已成功导出申报报盘文件到文件夹：") + QStringLiteral("\r\n") + base,
                         caption, ZarnMessageBox::Icon::Information);
}
