#pragma once

#include "TZarnCustomDialog.h"

class QLabel;
class QPushButton;

// The About box: title, version with the update version, the system's facts
// and a manual update check.
class TZarnAboutDialog : public TZarnCustomInfoDialog {
    Q_OBJECT
public:
    explicit TZarnAboutDialog(QWidget* parent = nullptr);

    // "<program version>.<SYSTEM.CURRENTUPDATEVERSION>".
    static QString VersionText();
    // "<distribution>(v<major>.<minor>.<patch>)" of the running kernel.
    static QString OperatingSystemText();
    static QString MemoryText();

    void FormShow();
    void btnCheckUpdateClick();

    QLabel* lblTitle() const { return lblTitle_; }
    QLabel* lblVersion() const { return lblVersion_; }
    QLabel* lblOS() const { return lblOS_; }
    QLabel* lblMemory() const { return lblMemory_; }
    QLabel* lblUpdateInfo() const { return lblUpdateInfo_; }
    QPushButton* btnCheckUpdate() const { return btnCheckUpdate_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* lblTitle_;
    QLabel* lblVersion_;
    QLabel* lblOS_;
    QLabel* lblMemory_;
    QLabel* lblUpdateInfo_;
    QPushButton* btnCheckUpdate_;
};
