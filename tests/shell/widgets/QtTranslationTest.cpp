// Qt's own buttons and dialogs speak the program's language: a Chinese
// question is answered with 是 and 否, not Yes and No, and a file list
// reads 文件夹 and 2026/12/15, not Folder and 15 Dec.
#include "QtTranslation.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// "是(&Y)" and "&Yes" alike read as the word the user sees.
QString shownWord(QString text)
{
    // A match starts at the bracket before the & is reached, so "是(&Y)" loses all of "(&Y)", while
    // "&Yes" loses only its &.
    return text.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
}

class QtTranslationTest : public ::testing::Test {
protected:
    // The default QLocale belongs to the whole process, so it is set once for the suite and put
    // back to C afterwards, or suites that run later would format dates and numbers in Chinese.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(InstallQtTranslation(*qApp));
        SetProgramLocale();
    }
    static void TearDownTestSuite() { QLocale::setDefault(QLocale::c()); }
};

// Runs `look` on the first modal window that comes up, then rejects it.
template <typename Look>
void whenModalShows(Look look)
{
    // The call that opens the window blocks in its own event loop, so the caller starts this timer
    // first and it polls from inside that loop. It outlives this function, and `look` usually
    // refers to the caller's locals, so the window must open before those go.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, look] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Stopping first keeps `look` to a single run. The timer is deleted later because this
        // lambda belongs to its connection and is still running.
        timer->stop();
        timer->deleteLater();
        look(modal);
        // Reached even when an assertion in `look` fails, since that returns from `look` alone.
        // Without the reject the blocked caller would never continue.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    timer->start(10);
}

} // namespace

TEST_F(QtTranslationTest, MessageBoxButtonsReadInChinese)
{
    struct Case {
        QMessageBox::StandardButton button;
        const char* word;
    };
    const Case cases[] = {
        {QMessageBox::Yes, "是"},
        {QMessageBox::No, "否"},
        {QMessageBox::Ok, "确定"},
        {QMessageBox::Cancel, "取消"},
    };
    QMessageBox::StandardButtons all;
    for (const Case& c : cases)
        all |= c.button;

    QStringList seen;
    whenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        for (const Case& c : cases) {
            QAbstractButton* button = box->button(c.button);
            ASSERT_NE(button, nullptr);
            seen << shownWord(button->text());
        }
    });
    ZarnMessageBox::Show(nullptr, QStringLiteral("确认退出吗？"), QStringLiteral("确认信息"),
                         ZarnMessageBox::Icon::Question, all);

    // A failed assertion inside the lambda leaves only the lambda, so the count is checked here
    // before the positions in `seen` are used as indexes into `cases`.
    ASSERT_EQ(seen.size(), int(std::size(cases)));
    for (int i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], QString::fromUtf8(cases[i].word));
}

TEST_F(QtTranslationTest, InputDialogButtonsReadInChinese)
{
    QStringList seen;
    whenModalShows([&](QWidget* modal) {
        for (QPushButton* button : modal->findChildren<QPushButton*>())
            seen << shownWord(button->text());
    });
    bool ok = false;
    QInputDialog::getText(nullptr, QStringLiteral("会议室"), QStringLiteral("昵称："), QLineEdit::Normal, QString(), &ok);
    EXPECT_FALSE(ok);
    // Button order differs between platforms, so the words are sorted by code unit: 取 (U+53D6)
    // comes before 确 (U+786E).
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
}

TEST_F(QtTranslationTest, FileDialogLabelsReadInChinese)
{
    QStringList labels;
    whenModalShows([&](QWidget* modal) {
        for (QLabel* label : modal->findChildren<QLabel*>())
            labels << shownWord(label->text());
    });
    // A native dialog would have no QLabel children to search, hence Qt's own.
    QFileDialog::getOpenFileName(nullptr, QStringLiteral("发送文件或照片"), QDir::tempPath(), QString(), nullptr,
                                 QFileDialog::DontUseNativeDialog);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_FALSE(labels.contains(QStringLiteral("Look in:")));
    EXPECT_FALSE(labels.contains(QStringLiteral("File name:")));
    // Joined into one string so that 文件名 is found even when its label carries a colon or other
    // text.
    const QString all = labels.join(u'|');
    EXPECT_TRUE(all.contains(QStringLiteral("文件名"))) << all.toStdString();
}

TEST_F(QtTranslationTest, FileDialogListsInTheProgramLocale)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("子目录")));
    // Day 15 cannot be read as a month, and 13:59 tells a 24-hour clock from a 12-hour one.
    const QDateTime stamp(QDate(2026, 12, 15), QTime(13, 59));
    const struct {
        const char* name;
        qsizetype size;
    } files[] = {{"a.txt", 3}, {"b.bin", 3000}};
    for (const auto& f : files) {
        QFile file(dir.filePath(QString::fromLatin1(f.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(f.size, 'x'));
        // The bytes must reach the file before its time is set; a write left until closing would
        // renew the modification time.
        file.flush();
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }

    // Size, type and date of each row as the detail view shows them, once
    // the folder is listed, by name.
    QMap<QString, QString> rows;
    // whenModalShows would look only once, but the dialog fills its list in the background, so
    // this timer keeps polling until the rows are there.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->setViewMode(QFileDialog::Detail);
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        const QAbstractItemModel* model = view->model();
        // Three rows are the sub-folder and the two files.
        if (model->rowCount(view->rootIndex()) < 3)
            return;
        timer->stop();
        timer->deleteLater();
        for (int r = 0; r < 3; ++r) {
            QStringList cells;
            // Column 0 is the name and becomes the key; columns 1 to 3 are size, type and date.
            for (int c = 1; c < 4; ++c)
                cells << model->index(r, c, view->rootIndex()).data().toString();
            rows.insert(model->index(r, 0, view->rootIndex()).data().toString(), cells.join(u'|'));
        }
        dialog->reject();
    });
    timer->start(10);
    ZarnFileDialog::OpenFileName(nullptr, QStringLiteral("导入"), dir.path());

    ASSERT_EQ(rows.size(), 3);
    const QString folder = rows.value(QStringLiteral("子目录"));
    // A folder has no size, so its row begins with the separator. Its date is the moment the test
    // made it, so only the form is checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\|文件夹\\|\\d{4}/\\d{1,2}/\\d{1,2} \\d\\d:\\d\\d$")).match(folder).hasMatch())
        << folder.toStdString();
    // A file's type is the MIME database's comment in the locale's language.
    EXPECT_EQ(rows.value(QStringLiteral("a.txt")), QStringLiteral("3 字节|纯文本文档|2026/12/15 13:59"));
    // 3000 / 1024 = 2.93. The type between the two checked ends is left open.
    EXPECT_TRUE(rows.value(QStringLiteral("b.bin")).startsWith(QStringLiteral("2.93 KB|")));
    EXPECT_TRUE(rows.value(QStringLiteral("b.bin")).endsWith(QStringLiteral("|2026/12/15 13:59")));
}

TEST(ZarnFileDialogSize, ShownInBytesOrBinaryUnits)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // The cases sit on the edges: 1023 is still bytes, with digit grouping, and 1024 is the first
    // KB. 1.5 × 2^30 shows the two decimals, and 2^62 = 4 × 2^60 gives 4.00 EB near the top of
    // qint64.
    const struct {
        qint64 bytes;
        const char* shown;
    } cases[] = {
        {0, "0 字节"},           {1023, "1,023 字节"},        {1024, "1.00 KB"},
        {3000, "2.93 KB"},       {5 << 20, "5.00 MB"},        {(1LL << 30) * 3 / 2, "1.50 GB"},
        {1LL << 40, "1.00 TB"},  {1LL << 62, "4.00 EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZarnFileDialog::ShownSize(c.bytes, chinese), QString::fromUtf8(c.shown)) << c.bytes;
}
