// The logo manager on a temporary installation: thumbnails, picking a picture
// from disk, deleting.
#include "ModalResult.h"
#include "TCustomLogoManagerDlg.h"
#include "TZarnGlobals.h"
#include "TempRoot.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The suffix of the path selects the file format. A failed ASSERT_TRUE leaves only this helper, so
// the calling test records the failure but runs on.
void writePicture(const QString& path, int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path));
}

// Points the global InstallRoot at a temporary folder for each test, so that pictures are added
// and deleted there and not in a real installation.
class LogoManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousRoot = TZarnGlobals::Instance().InstallRoot;
        TZarnGlobals::Instance().InstallRoot = root.path();
        // LogoFolder depends on InstallRoot, so the folder can be made only after the root has
        // been switched.
        QDir().mkpath(TCustomLogoManagerDlg::LogoFolder());
    }
    // The globals outlive the fixture, and the temporary folder does not.
    void TearDown() override { TZarnGlobals::Instance().InstallRoot = previousRoot; }

    TempRoot root;
    QString previousRoot;
};

} // namespace

// The 32 by 32 picture is not enlarged: it covers pixels 0 to 31 of the 48 by 48 thumbnail, so
// (30, 30) is red while (40, 40) and (47, 5) show the white ground.
TEST_F(LogoManagerTest, ASmallPictureSitsTopLeftInItsThumbnail)
{
    const QString file = root.path() + QStringLiteral("small.png");
    writePicture(file, 32, 32, Qt::red);
    const QImage thumb = TCustomLogoManagerDlg::Thumbnail(file);
    ASSERT_EQ(thumb.size(), QSize(48, 48));
    EXPECT_EQ(thumb.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(thumb.pixelColor(30, 30), QColor(Qt::red));
    EXPECT_EQ(thumb.pixelColor(40, 40), QColor(Qt::white));
    EXPECT_EQ(thumb.pixelColor(47, 5), QColor(Qt::white));
    // A large one is scaled down whole.
    writePicture(file, 96, 96, Qt::blue);
    // 96 by 96 is halved to 48 by 48, so even the last corner pixel is blue; a crop or a margin
    // would show at one of the edges.
    EXPECT_EQ(TCustomLogoManagerDlg::Thumbnail(file).pixelColor(47, 47), QColor(Qt::blue));
}

// Of the four files only a.png and b.bmp may be listed, in that order. The files are written
// before the dialog is made, since its list is checked with no reload in between.
TEST_F(LogoManagerTest, UnreadablePicturesAreLeftOutOfTheList)
{
    const QString folder = TCustomLogoManagerDlg::LogoFolder();
    writePicture(folder + QStringLiteral("a.png"), 32, 32, Qt::red);
    writePicture(folder + QStringLiteral("b.bmp"), 16, 16, Qt::green);
    QFile emf(folder + QStringLiteral("c.emf"));
    ASSERT_TRUE(emf.open(QIODevice::WriteOnly));
    emf.write("not a picture this program reads");
    emf.close();
    QFile text(folder + QStringLiteral("d.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    TCustomLogoManagerDlg dialog;
    EXPECT_EQ(dialog.Files(), (QStringList{folder + QStringLiteral("a.png"), folder + QStringLiteral("b.bmp")}));
    EXPECT_EQ(dialog.lsLogo()->count(), 2);
    // Nothing is selected at first, so there is nothing to delete; selecting row 1 sets
    // SelectedPath to b.bmp and enables the action.
    EXPECT_FALSE(dialog.actDelete()->isEnabled());
    dialog.lsLogo()->setCurrentRow(1);
    EXPECT_EQ(dialog.SelectedPath, folder + QStringLiteral("b.bmp"));
    EXPECT_TRUE(dialog.actDelete()->isEnabled());
}

TEST_F(LogoManagerTest, APictureFromDiskIsCopiedUnderANewName)
{
    const QString picked = root.path() + QStringLiteral("mine.png");
    writePicture(picked, 40, 20, Qt::yellow);
    TCustomLogoManagerDlg dialog;
    dialog.show();
    // The answer must be waiting before lnkLocalClick asks for a file, or a real file dialog would
    // open.
    ZarnFileDialog::SetNextName(picked);
    dialog.lnkLocalClick();
    dialog.btnOK()->click();
    EXPECT_EQ(dialog.result(), mrOk);
    ASSERT_FALSE(dialog.SelectedPath.isEmpty());
    // The copy goes into the logo folder under a name in braces and keeps the suffix of the
    // source, so mine.png cannot overwrite a logo of the same name.
    EXPECT_TRUE(dialog.SelectedPath.startsWith(TCustomLogoManagerDlg::LogoFolder() + QLatin1Char('{')));
    EXPECT_TRUE(dialog.SelectedPath.endsWith(QStringLiteral("}.png")));
    EXPECT_TRUE(QFile::exists(dialog.SelectedPath));
    EXPECT_FALSE(dialog.Loaded());

    // OK without picking anything leaves nothing chosen.
    TCustomLogoManagerDlg untouched;
    untouched.show();
    untouched.btnOK()->click();
    EXPECT_TRUE(untouched.SelectedPath.isEmpty());
}

TEST_F(LogoManagerTest, DeletingTheLastLogoLeavesAnEmptyList)
{
    writePicture(TCustomLogoManagerDlg::LogoFolder() + QStringLiteral("only.png"), 8, 8, Qt::red);
    TCustomLogoManagerDlg dialog;
    dialog.lsLogo()->setCurrentRow(0);
    // Queued before DeleteSelected, which asks for confirmation; the file goes only after Yes.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    dialog.DeleteSelected();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("确定删除自定义该头像吗！"));
    // The list, the selection and the disk must agree: no row, no chosen path and no file.
    EXPECT_EQ(dialog.lsLogo()->count(), 0);
    EXPECT_TRUE(dialog.SelectedPath.isEmpty());
    EXPECT_FALSE(QFile::exists(TCustomLogoManagerDlg::LogoFolder() + QStringLiteral("only.png")));
}
