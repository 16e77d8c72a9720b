#pragma once

#include "TZarnWizrdForm.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class TZarnSytemConfig;
class TZarnUserHelper;
struct TZarnUserProfile;

// Registers a user on the security service: with a new company
// ("registerCustomer") or under a registered one ("registerUser"). Nothing is
// written locally before the service accepted; the new service number then
// becomes the local user's login name.
class TZarnUserRegisterWizrdForm : public TZarnWizrdForm {
    Q_OBJECT
public:
    // Raises the file-open error when `agreementFile` cannot be read.
    TZarnUserRegisterWizrdForm(TZarnUserHelper& users, TZarnSytemConfig& config, const QString& agreementFile,
                               QWidget* parent = nullptr);

    // "NewUserReg" or "ExistsUserReg"; set by the opener before the wizard runs.
    QString Mode = QStringLiteral("NewUserReg");
    qint32 LocalUserId = -1;
    bool RegionsLoaded = false;

    // The region entry: "-" × (code length − 3) before the name.
    static QString RegionEntryText(const QString& code, const QString& name);

    // Prepares the inputs for a show: false (after the box) when the regions
    // could not be loaded, and the wizard then closes itself.
    bool PrepareShow();
    // The finish step (Next on the information page).
    bool Finish() override;

    QLineEdit* edtPassword() const { return edtPassword_; }
    QLineEdit* edtPasswordConfirm() const { return edtPasswordConfirm_; }
    QLineEdit* edtName() const { return edtName_; }
    QLineEdit* edtMobile() const { return edtMobile_; }
    QLineEdit* edtEmail() const { return edtEmail_; }
    QLineEdit* edtWorkPhone() const { return edtWorkPhone_; }
    QCheckBox* chkNewCompany() const { return chkNewCompany_; }
    QComboBox* cbRegion() const { return cbRegion_; }
    QLineEdit* edtCompany() const { return edtCompany_; }
    QLineEdit* edtCompanyPhone() const { return edtCompanyPhone_; }
    QLineEdit* edtTaxNo() const { return edtTaxNo_; }
    QCheckBox* chkRegisteredCompany() const { return chkRegisteredCompany_; }
    QLineEdit* edtAdminNo() const { return edtAdminNo_; }
    QLineEdit* edtAdminEmail() const { return edtAdminEmail_; }
    QPlainTextEdit* memoAgreement() const { return memoAgreement_; }
    QPlainTextEdit* memoHint() const { return memoHint_; }

signals:
    // After a registration: the login window takes the new service number
    // and the password as typed.
    void registered(const QString& userName, const QString& password);

protected:
    bool InitWizard() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool loadRegions();
    void setCompanyInputs(bool registered);
    bool failInput(const QString& text, QWidget* input);
    // Sends the registration; true when the service gave the new user name.
    bool registerOnline(TZarnUserProfile& profile, bool registeredCompany, const QString& adminEmail);

    TZarnUserHelper& users_;
    TZarnSytemConfig& config_;
    QPlainTextEdit* memoAgreement_;
    QLineEdit* edtPassword_;
    QLineEdit* edtPasswordConfirm_;
    QLineEdit* edtName_;
    QLineEdit* edtMobile_;
    QLineEdit* edtEmail_;
    QLineEdit* edtWorkPhone_;
    QCheckBox* chkNewCompany_;
    QComboBox* cbRegion_;
    QLineEdit* edtCompany_;
    QLineEdit* edtCompanyPhone_;
    QLineEdit* edtTaxNo_;
    QCheckBox* chkRegisteredCompany_;
    QLineEdit* edtAdminNo_;
    QLineEdit* edtAdminEmail_;
    QPlainTextEdit* memoHint_;
};
