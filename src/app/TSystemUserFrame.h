#pragma once

#include "TZarnCustomFrame.h"
#include "TZarnUserProfile.h"

#include <QString>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TZarnCommonXmlBean;

// The logged-in user's own page: the profile as a grid of rows, saved to the
// security service first when the user is registered there, then locally;
// and the way to the change-password dialog.
class TSystemUserFrame : public TZarnCustomFrame {
    Q_OBJECT
public:
    explicit TSystemUserFrame(QWidget* parent = nullptr);
    ~TSystemUserFrame() override;

    void SetActive(bool active) override;

    virtual void LoadProfile();
    // False when a field is refused or the service refused the change;
    // nothing is then stored.
    virtual bool SaveProfile();
    // The change on the service; false at once for a user not registered there.
    virtual bool UpdateOnline(const TZarnUserProfile& profile);
    // What a failed online save says when no reply came: the transport's reason.
    static QString ModifyFailedText(const QString& failure);

    void btnApplyClick();
    void btnResetClick();
    void btnChangePasswordClick();

    QTreeWidget* cxvgUserProfile() const { return grid_; }
    // The editor of a row by its name ("cxvgUserProfileName", ...).
    QLineEdit* RowEditor(const QString& name) const;
    QPushButton* btnApply() const { return btnApply_; }
    QPushButton* btnReset() const { return btnReset_; }
    QPushButton* btnChangePassword() const { return btnChangePassword_; }
    // The reply of the last online change.
    const TZarnCommonXmlBean* LastReply() const { return reply_.get(); }

private:
    QLineEdit* addRow(QTreeWidgetItem* category, const char* name, const QString& caption,
                      const QString& hint = {}, bool readOnly = false);
    QComboBox* addList(QTreeWidgetItem* category, const char* name, const QString& caption);

    QTreeWidget* grid_;
    QPushButton* btnApply_;
    QPushButton* btnReset_;
    QPushButton* btnChangePassword_;
    std::unique_ptr<TZarnCommonXmlBean> reply_;
};
