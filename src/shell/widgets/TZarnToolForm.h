#pragma once

#include "TZarnCustomForm.h"

// A window with the small tool-window frame.
class TZarnToolForm : public TZarnCustomForm {
    Q_OBJECT
public:
    explicit TZarnToolForm(QWidget* parent = nullptr) : TZarnCustomForm(parent)
    {
        setWindowFlag(Qt::Tool, true);
    }
};
