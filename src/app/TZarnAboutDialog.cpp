/*
 * Shows the product title, version, operating system and memory, and lets the user start an update
 * check by hand. FormShow fills the labels whenever the dialog is shown. The button's handler
 * loads the version control first, runs the check, then reads the version again, since the check
 * may have raised it. The outcome appears twice: as a coloured line under the button and as a
 * message box.
 */
#include "TZarnAboutDialog.h"

#include "ManualUpdateCheck.h"
#include "SystemRoutines.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "TZarnException.h"
#include "TZarnVersionControl.h"
#include "ZarnMessageBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QVBoxLayout>

TZarnAboutDialog::TZarnAboutDialog(QWidget* parent)
    : TZarnCustomInfoDialog(parent), lblTitle_(new QLabel(ClientArea())), lblVersion_(new QLabel(ClientArea())),
      lblOS_(new QLabel(ClientArea())), lblMemory_(new QLabel(ClientArea())), lblUpdateInfo_(new QLabel(ClientArea())),
      btnCheckUpdate_(new QPushButton(QStringLiteral("检查更新"), ClientArea()))
{
    setWindowTitle(QStringLiteral("关于Zarn"));
    setObjectName(QStringLiteral("TZarnAboutDialog"));
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    // The title's font is derived from the label's own, so it follows the application's font size.
    QFont font = lblTitle_->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 3);
    lblTitle_->setFont(font);
    lblVersion_->setObjectName(QStringLiteral("lblVersion"));
    lblOS_->setObjectName(QStringLiteral("lblOS"));
    lblMemory_->setObjectName(QStringLiteral("lblMemory"));
    lblUpdateInfo_->setObjectName(QStringLiteral("lblUpdateInfo"));
    // Stays hidden until a check has something to say.
    lblUpdateInfo_->hide();
    btnCheckUpdate_->setObjectName(QStringLiteral("btnCheckUpdate"));
    // Enter starts the update check.
    btnCheckUpdate_->setDefault(true);
    auto* powerBy = new QLabel(QStringLiteral("Zarn 财税申报客户端 版权所有，保留所有权利。"), ClientArea());
    powerBy->setObjectName(QStringLiteral("lblPowerBy"));
    auto* versionTitle = new QLabel(QStringLiteral("版本："), ClientArea());
    versionTitle->setObjectName(QStringLiteral("lblVersionTitle"));

    auto* grid = new QGridLayout;
    grid->addWidget(versionTitle, 0, 0);
    grid->addWidget(lblVersion_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("操作系统："), ClientArea()), 1, 0);
    grid->addWidget(lblOS_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("物理内存："), ClientArea()), 2, 0);
    grid->addWidget(lblMemory_, 2, 1);
    // Passing the client area installs the layout on it, which Qt accepts only while the area has
    // no other layout.
    auto* layout = new QVBoxLayout(ClientArea());
    layout->addWidget(lblTitle_);
    layout->addWidget(powerBy);
    layout->addLayout(grid);
    layout->addWidget(btnCheckUpdate_, 0, Qt::AlignLeft);
    layout->addWidget(lblUpdateInfo_);
    // Takes up spare height, so the rows stay together at the top.
    layout->addStretch();
    connect(btnCheckUpdate_, &QPushButton::clicked, this, &TZarnAboutDialog::btnCheckUpdateClick);
}

// Program version and update number joined by a dot: "7.1" with update 35 reads "7.1.35". Without
// a configuration the update number is 0.
QString TZarnAboutDialog::VersionText()
{
    const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
    return TZarnGlobals::Instance().ProgramVersion + QLatin1Char('.') +
           QString::number(config ? config->Number(ConfigKey::CurrentUpdateVersion) : 0);
}

QString TZarnAboutDialog::OperatingSystemText()
{
    // The kernel's release ("6.1.0-18-amd64") gives major, minor and patch.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?")).match(QSysInfo::kernelVersion());
    // A part that is missing becomes 0: "6.1" gives v6.1.0, and a release that does not start with
    // two numbers gives v0.0.0.
    const auto part = [&](int n) { return m.hasMatch() ? m.captured(n).toInt() : 0; };
    return QStringLiteral("%1(v%2.%3.%4)").arg(QSysInfo::prettyProductName()).arg(part(1)).arg(part(2)).arg(part(3));
}

QString TZarnAboutDialog::MemoryText()
{
    const TOSMemoryStatus memory = GetMemoryStatusInfo();
    // Available memory comes first, then the total. 1048576 is 1024 * 1024, so 8589934592 bytes
    // read as 8192 MB.
    return QStringLiteral("%1 MB / %2 MB").arg(memory.AvailPhys / 1048576).arg(memory.TotalPhys / 1048576);
}

void TZarnAboutDialog::showEvent(QShowEvent* event)
{
    TZarnCustomInfoDialog::showEvent(event);
    // Runs at each show rather than once in the constructor, so the figures are current and the
    // line from an earlier check is gone.
    FormShow();
}

void TZarnAboutDialog::FormShow()
{
    const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
    lblTitle_->setText(config ? config->Text(ConfigKey::AboutTitle) : QString());
    lblVersion_->setText(VersionText());
    lblOS_->setText(OperatingSystemText());
    lblMemory_->setText(MemoryText());
    lblUpdateInfo_->hide();
}

void TZarnAboutDialog::btnCheckUpdateClick()
{
    // What an earlier check found says nothing of this one.
    lblUpdateInfo_->clear();
    lblUpdateInfo_->hide();
    try {
        // The check needs the version control loaded. If loading fails, the error is shown and no
        // check runs, which leaves the update line hidden.
        TZarnVersionControl::Instance().EnsureLoaded();
    } catch (const TZarnException& error) {
        ZarnMessageBox::Show(this, error.Message(), QStringLiteral("系统更新"), ZarnMessageBox::Icon::Error);
        return;
    }
    const ManualUpdateResult result = RunManualUpdateCheck(this);
    // A check may record a newer version: the box's own line says the same
    // version as the line under the button.
    lblVersion_->setText(VersionText());
    // "Up to date" needs all four: nothing counted, nothing arrived, nothing incomplete and a run
    // that ended as Done. Nothing found in a run that ended otherwise is no proof of being
    // current.
    const bool current = result.count == 0 && result.report.arrived == 0 && result.Complete() &&
                         result.outcome == TZarnUpdateEngine::Outcome::Done;
    // Missing packages outrank arrived ones: with two arrived and one missing, the line reports
    // the one missing. A complete run that brought nothing and is not `current` leaves the line
    // hidden, and the message box alone tells the result.
    if (!result.Complete()) {
        lblUpdateInfo_->setText(QStringLiteral("有%1个升级包未能下载").arg(result.report.missing.size()));
        lblUpdateInfo_->setStyleSheet(QStringLiteral("color: red;"));
        lblUpdateInfo_->show();
    } else if (result.report.arrived > 0) {
        lblUpdateInfo_->setText(QStringLiteral("已下载最新版本(%1)").arg(VersionText()));
        lblUpdateInfo_->setStyleSheet(QStringLiteral("color: red;"));
        lblUpdateInfo_->show();
    } else if (current) {
        lblUpdateInfo_->setText(QStringLiteral("目前是最新版本(%1)").arg(VersionText()));
        lblUpdateInfo_->setStyleSheet(QStringLiteral("color: #008000;"));
        lblUpdateInfo_->show();
    }
    // Shown last, so the label and the line already carry the new state behind the box.
    ZarnMessageBox::Show(this, ManualUpdateResultText(result), QStringLiteral("系统更新"),
                         result.Complete() ? ZarnMessageBox::Icon::Information : ZarnMessageBox::Icon::Warning);
}
