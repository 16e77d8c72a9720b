#pragma once

#include "ConfigGridRows.h"
#include "TZarnCustomFrame.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class ZarnPropertyGrid;

// The logged-in user's configuration rows in a grid, and the reset of the
// whole installation to its delivered data folder.
class TSystemPrefsFrame : public TZarnCustomFrame {
    Q_OBJECT
public:
    explicit TSystemPrefsFrame(QWidget* parent = nullptr);

    void SetActive(bool active) override;
    // Rebuilds the grid from the current user's rows.
    virtual void LoadPrefs();
    // Writes the rows that hold a value; TSilentAbort stops a save after its message.
    virtual void SavePrefs();
    // The configuration was stored by another window: the read-only rows and
    // every row the user has not typed in show what is stored now, so that
    // the page neither shows an old address nor writes back an old option.
    virtual void ConfigSavedElsewhere();

    void btnApplyClick();
    void btnResetClick();
    void btnSystemResetClick();

    QGroupBox* groupSystemReset() const { return groupSystemReset_; }
    QGroupBox* groupPrefs() const { return groupPrefs_; }
    QPushButton* btnSystemReset() const { return btnSystemReset_; }
    QProgressBar* abmReset() const { return abmReset_; }
    ZarnPropertyGrid* vgPrefs() const { return vgPrefs_; }
    // Says where the read-only rows are changed; shown while there are any.
    QLabel* lblGlobalRows() const { return lblGlobalRows_; }
    QPushButton* btnApply() const { return btnApply_; }
    QPushButton* btnReset() const { return btnReset_; }

private:
    QGroupBox* groupSystemReset_;
    QGroupBox* groupPrefs_;
    QPushButton* btnSystemReset_;
    QProgressBar* abmReset_;
    ZarnPropertyGrid* vgPrefs_;
    QLabel* lblGlobalRows_;
    QPushButton* btnApply_;
    QPushButton* btnReset_;
    GridValues loaded_;  // what the grid showed when last loaded or saved
};
