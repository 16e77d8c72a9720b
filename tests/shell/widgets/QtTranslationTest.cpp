// Qt's own buttons and dialogs speak the program's language: a Chinese
// question is answered with 是 and 否, not Yes and No.
#include "QtTranslation.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// "是(&Y)" and "&Yes" alike read as the word the user sees.
QString shownWord(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
}

class QtTranslationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InstallQtTranslation(*qApp)); }
};

// Runs `look` on the first modal window that comes up, then rejects it.
template <typename Look>
void whenModalShows(Look look)
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, look] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        look(modal);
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
    QFileDialog::getOpenFileName(nullptr, QStringLiteral("发送文件或照片"), QDir::tempPath(), QString(), nullptr,
                                 QFileDialog::DontUseNativeDialog);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_FALSE(labels.contains(QStringLiteral("Look in:")));
    EXPECT_FALSE(labels.contains(QStringLiteral("File name:")));
    const QString all = labels.join(u'|');
    EXPECT_TRUE(all.contains(QStringLiteral("文件名"))) << all.toStdString();
}
