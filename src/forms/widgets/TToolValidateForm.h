#pragma once

#include "TZarnTemplate.h"
#include "TZarnToolForm.h"

#include <QPointer>

class QLabel;
class QListWidget;
class TZarnEditFrame;

// The validation result window: the findings of a form as a list; a click
// on one shows its message and jumps to its cell. It shows without blocking.
class TToolValidateForm : public TZarnToolForm {
    Q_OBJECT
public:
    explicit TToolValidateForm(QWidget* parent = nullptr);

    void SetFrame(TZarnEditFrame* frame) { frame_ = frame; }
    // Nothing for a null list.
    void Fill(const TZarnTemplate::ValidationEntries* findings);
    void lstResultClick();

    QLabel* lblTitle() const { return lblTitle_; }
    QLabel* lblDetail() const { return lblDetail_; }
    QListWidget* lstResult() const { return lstResult_; }

private:
    QLabel* lblTitle_;
    QListWidget* lstResult_;
    QLabel* lblDetail_;
    QPointer<TZarnEditFrame> frame_;
    // Copies: the engine's rule objects end with the next validation.
    struct Finding {
        int Sheet = 0;
        int Col = 0;
        int Row = 0;
        QString Message;
    };
    int count_ = 0;
    std::vector<Finding> findings_;
};
