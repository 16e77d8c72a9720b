#pragma once

#include "TZarnCustomFrame.h"

class QProgressBar;
class QPushButton;

// Backup of the data folder into a zip archive, and its restore followed by a
// new start of the client.
class TSystemBackupFrame : public TZarnCustomFrame {
    Q_OBJECT
public:
    explicit TSystemBackupFrame(QWidget* parent = nullptr);

    static inline const QString kFilter = QStringLiteral("Zarn 备份数据文件(*.zip)");

    void btnBackupClick();
    void btnRestoreClick();

    QPushButton* btnBackup() const { return btnBackup_; }
    QPushButton* btnRestore() const { return btnRestore_; }
    QProgressBar* pbBackup() const { return pbBackup_; }
    QProgressBar* pbRestore() const { return pbRestore_; }

private:
    // Visible tabs of the main window's page area.
    int OpenModuleTabs() const;

    QPushButton* btnBackup_;
    QPushButton* btnRestore_;
    QProgressBar* pbBackup_;
    QProgressBar* pbRestore_;
};
