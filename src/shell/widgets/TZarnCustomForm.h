#pragma once

#include <QDialog>

// Base of every window: shared caption, size and placement at the screen
// centre, and modal results (ModalResult.h).
class TZarnCustomForm : public QDialog {
    Q_OBJECT
public:
    explicit TZarnCustomForm(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool placed_ = false;
};
