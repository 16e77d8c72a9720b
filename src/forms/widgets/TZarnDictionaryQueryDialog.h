#pragma once

#include "TZarnCustomDialog.h"

class QLineEdit;

// Asks for a code and a name to filter a code list by.
class TZarnDictionaryQueryDialog : public TZarnCustomDialog {
    Q_OBJECT
public:
    explicit TZarnDictionaryQueryDialog(QWidget* parent = nullptr);

    QString Code() const;
    QString Name() const;

private:
    QLineEdit* edtCode_;
    QLineEdit* edtName_;
};
