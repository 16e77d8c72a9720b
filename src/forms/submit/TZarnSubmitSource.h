#pragma once

#include "TZarnFormType.h"

#include <QByteArray>
#include <QString>

class QWidget;

// What the submission of a form needs from the window that shows it. The
// editing frame implements it; tests use a stand-in.
class TZarnSubmitSource {
public:
    virtual ~TZarnSubmitSource() = default;

    // The account the form belongs to (never "-1").
    virtual QString GetAccountID() const = 0;
    virtual qint32 GetFormID() const = 0;
    virtual TZarnFormType GetFormType() const = 0;

    // Template access of the open form.
    virtual QString GetRegionText(const QString& regionName) const = 0;
    virtual QString GetFormProperty(const QString& name) const = 0;
    virtual bool SetFormProperty(const QString& name, const QString& value) = 0;
    // The ZFD package of the form; `forSubmission` chooses the submission
    // settings, a sheet index of -1 the form's data sheet.
    virtual QByteArray BuildZfdStream(bool withWorkbook, bool forSubmission, int sheetIndex) = 0;

    // The number of current validation findings; -1 when there is no list
    // (the form was never checked).
    virtual int FindingsCount() const = 0;

    virtual bool CanSubmit() const = 0;
    virtual void SetCanSubmit(bool canSubmit) = 0;
    // Saves the form to its save path; false when that failed.
    virtual bool SaveForm() = 0;
    virtual void SetReadOnly() = 0;

    // Owner of the console and of the questions asked.
    virtual QWidget* OwnerWindow() const = 0;

    // The form-data XML of the data sheet; empty where the source has none.
    virtual QByteArray GetFormDataXml() { return {}; }
    // Why the form's values cannot be filed (cells holding an error value or
    // an amount that is text, named); empty when they can.
    virtual QString UnfileableValues() const { return {}; }
    // Why the current user could not store the form once it is filed (its
    // filed mark among it); empty when they could.
    virtual QString StoreRefusal() { return {}; }
};
