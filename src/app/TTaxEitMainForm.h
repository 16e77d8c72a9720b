#pragma once

#include "TTaxEitAccountsForm.h"

#include <QMap>
#include <QPointer>
#include <QStringList>

class TEitFormEditFrame;
class TZarnMainForm;

// The main window of the attestation working-paper build. Standing alone it
// opens each account's forms in a tab of its own; embedded in the module
// frame TDivuvoEitMainFrame it hides its banner and tab row and docks one
// "编辑报表" frame per account as a tab of the main window. Beyond the
// shared commands it backs up and restores working papers, exchanges them
// with the working-paper server, sets the server's address and shows the
// operator's form rights. Deleting an account removes all its data and its
// folder; deleting a form also removes its statement files, rule histories
// and edit log.
class TTaxEitMainForm : public TTaxEitAccountsForm {
    Q_OBJECT
public:
    // The statement data files a "TAX_KJBB" form writes for its period.
    static const QStringList StatementFileNamePatterns;

    explicit TTaxEitMainForm(QWidget* parent = nullptr);
    ~TTaxEitMainForm() override;

    // The window the process shows (made on first use, owned by the application).
    static TTaxEitMainForm* Instance();
    static TTaxEitMainForm* Existing();
    // Where Instance takes the facades from; the running program's by default.
    static inline std::function<TTaxEitContext()> ContextSource = &TTaxEitContext::FromApp;

    bool Standalone = true;
    // Account ID -> its docked frame (embedded only).
    QMap<QString, QPointer<TEitFormEditFrame>> OpenedFrames;

    void actDataBackupExecute();
    void actDataRestoreExecute();
    void actUpdateDataExecute();
    void actCommitExecute();
    void actSetAddrExecute();
    void actSetRightExecute();
    void btnHelpClick();

    // The embedded road: the account's docked frame, made when it has none.
    void OpenFormInTab(const QString& accountId, qint32 formId, bool isNew);
    void RemoveOpenedFrame(TEitFormEditFrame* frame);
    TEitFormEditForm* FindOpenNavigator(const QString& accountId) const override;
    bool FormCloseQuery() override;

    // The main window that docks the frames; the application's when not set.
    void SetMainWindow(TZarnMainForm* main);

protected:
    void showEvent(QShowEvent* event) override;
    void AccountChanged() override;
    void CloseAccountEditors(const QString& accountId) override;
    void DeleteAccountData(const QString& accountId) override;
    void DeleteFormData(qint32 formId, const TZarnFormMD& form) override;
    void OpenForm(qint32 formId, bool isNew) override;

private:
    void runDataTransfer(int mode, const QString& refusal);
    bool packagesAvailable();
    TZarnMainForm* mainWindow() const;
    // The main window's tab that holds `control`, -1 when none does.
    int mainTabOf(QWidget* control) const;

    QPointer<TZarnMainForm> mainWindow_;
};
