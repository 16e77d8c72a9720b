#pragma once

#include "TZarnListFrame.h"

#include <QString>
#include <memory>

class QWidget;
class TZarnCommonXmlBean;
class TZarnXMLBeanServiceInvoker;

// The forms list of tax modules: before the new-form wizard creates a form,
// it asks the back end's form-initialisation service for the form's initial
// data (for the chosen type, the taxpayer and the period). The answer may
// stop the creation, ask the user or let it go on; the data it delivers goes
// to the editing frame of the new form, which imports it once loaded.
class TTaxListFrame : public TZarnListFrame {
    Q_OBJECT
public:
    TTaxListFrame(QWidget* parent, const TZarnListFrameContext& context);
    ~TTaxListFrame() override;

    // The decoded initial data of the last fetch; empty when the service sent none.
    QString InitialData;
    // How long the service may take.
    int TimeoutMs = 60000;

    // The caller owns the bean.
    virtual std::unique_ptr<TZarnCommonXmlBean> BuildInitDataBean(TWizardNewForm* wizard);
    // True lets the new form be created. Without the current account's
    // online login nothing is sent: the user is told what is missing.
    virtual bool FetchInitialData(TWizardNewForm* wizard);
    // Why the service cannot be asked for the current account: it has no
    // account, or no online login name or password; empty when it can.
    QString MissingLoginText() const;
    // The invoker after the call; the caller owns it.
    std::unique_ptr<TZarnXMLBeanServiceInvoker> InvokeInitDataService(TWizardNewForm* wizard);

    bool WizardBeforeCreate(TWizardNewForm* wizard) override;
    TZarnEditFrame* CreateEditFrame() override;

    // The strict reading of the service's Base64 data: anything outside the
    // alphabet (but line breaks and final padding) is an error, not the end.
    static bool DecodeStrictBase64(const QByteArray& text, QByteArray& bytes);
    // The decoded initial data as text when it is a readable filing XML
    // document; false (and `text` empty) for anything else: no XML, an
    // encoding that does not read, nothing but blanks.
    static bool ReadableInitialData(const QByteArray& bytes, QString& text);
};
