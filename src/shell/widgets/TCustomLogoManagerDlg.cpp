/*
 * Shows the pictures of the custom logo folder as thumbnails and turns a chosen row into
 * SelectedPath; a picture picked from disk is only previewed until OK copies it into the folder.
 * Row n of the list stands for files_[n], which selection and deletion both rely on. changed_
 * tells the two sources apart: picking from disk sets it, choosing from the list clears it. A
 * successful copy resets loaded_, so the next show reads the folder again.
 */
#include "TCustomLogoManagerDlg.h"

#include "FolderRoutines.h"
#include "ModalResult.h"
#include "TZarnGlobals.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QUuid>

namespace {
const QStringList kExtensions = {QStringLiteral("ico"), QStringLiteral("bmp"), QStringLiteral("png"),
                                 QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
                                 QStringLiteral("emf"), QStringLiteral("wmf")};
} // namespace

TCustomLogoManagerDlg::TCustomLogoManagerDlg(QWidget* parent)
    : TZarnCustomDialog(parent), lsLogo_(new QListWidget(ClientArea())), imgLogo_(new QLabel(ClientArea())),
      actDelete_(new QAction(QStringLiteral("删除"), this))
{
    setWindowTitle(QStringLiteral("选择您的个性化头像"));
    setObjectName(QStringLiteral("TCustomLogoManagerDlg"));
    resize(493 + 100, 321);
    lsLogo_->setObjectName(QStringLiteral("lsLogo"));
    lsLogo_->setViewMode(QListView::IconMode);
    lsLogo_->setIconSize(QSize(kThumbSize, kThumbSize));
    lsLogo_->setResizeMode(QListView::Adjust);
    // With this policy the list's own actions form its context menu, so adding actDelete_ to the
    // list is all the menu needs.
    lsLogo_->setContextMenuPolicy(Qt::ActionsContextMenu);
    lsLogo_->addAction(actDelete_);
    actDelete_->setObjectName(QStringLiteral("actDelete"));
    actDelete_->setEnabled(false);
    imgLogo_->setObjectName(QStringLiteral("imgLogo"));
    imgLogo_->setFixedSize(kThumbSize, kThumbSize);
    imgLogo_->setScaledContents(true);
    imgLogo_->setFrameShape(QFrame::Box);
    imgLogo_->setToolTip(QStringLiteral("点击选择您的个性化头像"));
    auto* local = new QLabel(QStringLiteral("<a href=\"#\">本地查找</a>"), ClientArea());
    local->setObjectName(QStringLiteral("lnkLocal"));
    auto* layout = new QGridLayout(ClientArea());
    layout->addWidget(lsLogo_, 0, 0, 4, 1);
    layout->addWidget(new QLabel(QStringLiteral("预览"), ClientArea()), 0, 1);
    layout->addWidget(imgLogo_, 1, 1);
    layout->addWidget(local, 2, 1);
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(3, 1);
    connect(local, &QLabel::linkActivated, this, [this] { lnkLocalClick(); });
    // Row -1 means that there is no current item: deletion is switched off, while SelectedPath and
    // the preview stay as they are.
    connect(lsLogo_, &QListWidget::currentRowChanged, this, [this](int row) {
        actDelete_->setEnabled(row >= 0);
        if (row >= 0)
            SelectItem(row);
    });
    connect(actDelete_, &QAction::triggered, this, &TCustomLogoManagerDlg::DeleteSelected);
    LoadList();
}

QString TCustomLogoManagerDlg::LogoFolder()
{
    return TZarnGlobals::Instance().ImagesFolder() + QStringLiteral("custom/");
}

QImage TCustomLogoManagerDlg::Thumbnail(const QString& file)
{
    QImageReader reader(file);
    const QImage picture = reader.read();
    if (picture.isNull())
        return {};
    // A 20 × 100 picture gets a 48 × 100 canvas, which is then squeezed to 48 × 48 without regard
    // to its proportions; a 20 × 20 one gets a 48 × 48 canvas and is not scaled.
    const int w = qMax(picture.width(), kThumbSize);
    const int h = qMax(picture.height(), kThumbSize);
    QImage canvas(w, h, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; the fill gives the uncovered area and the transparent
    // parts of a picture a white ground.
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, picture);
    painter.end();
    return canvas.scaled(kThumbSize, kThumbSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TCustomLogoManagerDlg::LoadList()
{
    // The items and files_ are emptied and refilled together, since a row number is used as an
    // index into files_.
    lsLogo_->clear();
    files_.clear();
    const QDir folder(LogoFolder());
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files, QDir::Name)) {
        // The suffix is lowered first, so "PHOTO.PNG" is accepted like "photo.png".
        if (!kExtensions.contains(entry.suffix().toLower()))
            continue;
        // A picture that cannot be read is left out, so items and files stay in step.
        const QImage thumb = Thumbnail(entry.absoluteFilePath());
        if (thumb.isNull())
            continue;
        files_ << entry.absoluteFilePath();
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(thumb)), QString(), lsLogo_);
        item->setSizeHint(QSize(kThumbSize + 12, kThumbSize + 12));
    }
    loaded_ = true;
}

void TCustomLogoManagerDlg::showEvent(QShowEvent* event)
{
    TZarnCustomDialog::showEvent(event);
    // The constructor has already loaded the list, so a reload happens here only after btnOKClick
    // has added a file.
    if (!loaded_)
        LoadList();
    changed_ = false;
}

void TCustomLogoManagerDlg::SelectItem(int row)
{
    // The row may come from any caller, as the method is public; one outside files_ changes
    // nothing.
    if (row < 0 || row >= files_.size())
        return;
    SelectedPath = files_[row];
    imgLogo_->setPixmap(QPixmap(SelectedPath));
    // Choosing from the list drops a picture picked from disk earlier, so OK keeps the list's file
    // and copies nothing.
    changed_ = false;
}

// Cancelling the file dialog or picking a file Qt cannot read leaves the preview and the earlier
// choice untouched. SelectedPath is not set here; that waits for the copy in btnOKClick.
void TCustomLogoManagerDlg::lnkLocalClick()
{
    const QString file = ZarnFileDialog::OpenFileName(
        this, QStringLiteral("打开"), QString(),
        QStringLiteral("图片文件 (*.ico *.bmp *.png *.jpg *.jpeg *.gif);;所有文件 (*)"));
    if (file.isEmpty())
        return;
    const QPixmap picture(file);
    if (picture.isNull())
        return;
    imgLogo_->setPixmap(picture);
    previewFile_ = file;
    // The suffix keeps its case: "cat.PNG" gives ".PNG". A name without a suffix gives just ".",
    // for which btnOKClick makes no copy.
    newExtension_ = QLatin1Char('.') + QFileInfo(file).suffix();
    changed_ = true;
}

// Finishes the choice. For a row of the list SelectedPath is already right and the method returns
// early; for a picture from disk it becomes the path of the new copy, or empty when the folder or
// the copy fails. The base class handles the click first, so SelectedPath is final only when this
// method returns.
void TCustomLogoManagerDlg::btnOKClick()
{
    TZarnCustomDialog::btnOKClick();
    if (!changed_ || newExtension_.trimmed().size() <= 1)
        return;
    try {
        ForceFolder(LogoFolder());
        // A fresh UUID as the name keeps pictures with equal file names apart; QFile::copy would
        // refuse an existing target.
        const QString target =
            LogoFolder() + QUuid::createUuid().toString(QUuid::WithBraces).toUpper() + newExtension_;
        // The picture is kept as it came, byte for byte.
        if (!QFile::copy(previewFile_, target))
            throw std::runtime_error("cannot copy the picture");
        SelectedPath = target;
        // The list does not show the new file yet; this makes the next showEvent reload it.
        loaded_ = false;
    } catch (...) {
        SelectedPath.clear();
    }
    newExtension_.clear();
}

void TCustomLogoManagerDlg::btnCancelClick()
{
    // The caller reads an empty path as nothing chosen, so a row clicked before cancelling must
    // not remain.
    SelectedPath.clear();
    newExtension_.clear();
    TZarnCustomDialog::btnCancelClick();
}

void TCustomLogoManagerDlg::DeleteSelected()
{
    const int row = lsLogo_->currentRow();
    if (row < 0 || row >= files_.size())
        return;
    if (ZarnMessageBox::Show(this, QStringLiteral("确定删除自定义该头像吗！"), QStringLiteral("自定义头像"),
                             ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The result is not needed: LoadList reads the folder again, so a file that could not be
    // removed reappears in the list.
    QFile::remove(files_[row]);
    LoadList();
    // SelectedPath may name the file just deleted, and a picture from disk still waiting for OK is
    // dropped as well. The first remaining picture is then only previewed; it becomes the choice
    // when its row is selected.
    SelectedPath.clear();
    newExtension_.clear();
    changed_ = false;
    if (!files_.isEmpty())
        imgLogo_->setPixmap(QPixmap(files_.first()));
}
