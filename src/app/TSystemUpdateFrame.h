#pragma once

#include "TZarnCustomFrame.h"

class QLabel;
class QPushButton;
class QTreeWidget;

// The update page: the installed versions of the program and the form
// templates, and a manual update check.
class TSystemUpdateFrame : public TZarnCustomFrame {
    Q_OBJECT
public:
    explicit TSystemUpdateFrame(QWidget* parent = nullptr);

    void SetActive(bool active) override;
    void Activated() override;
    void btnCheckUpdateClick();

    QTreeWidget* cxvgVersionInfo() const { return grid_; }
    QPushButton* btnCheckUpdate() const { return btnCheckUpdate_; }

private:
    void fillGrid();

    QTreeWidget* grid_;
    QPushButton* btnCheckUpdate_;
};
