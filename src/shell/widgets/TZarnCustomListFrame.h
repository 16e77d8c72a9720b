#pragma once

#include "TZarnCustomFrame.h"

class QLabel;
class QPushButton;
class QTableView;

// Base of list pages: a title, Add/Edit/Delete buttons, a query button that
// subclasses give an action, and a grid over a model the subclass binds.
// Each activation reloads the model, so the list always shows current rows.
class TZarnCustomListFrame : public TZarnCustomFrame {
    Q_OBJECT
public:
    explicit TZarnCustomListFrame(QWidget* parent = nullptr);

    virtual void AddItem() {}
    virtual void EditItem() {}
    virtual void DeleteItem() {}
    void Activated() override;

    QLabel* lblListTitle() const { return lblListTitle_; }
    QWidget* pnlTitle() const { return pnlTitle_; }
    QPushButton* btnQuery() const { return btnQuery_; }
    QTableView* gridMain() const { return gridMain_; }

private:
    QWidget* pnlTitle_;
    QLabel* lblListTitle_;
    QPushButton* btnQuery_;
    QTableView* gridMain_;
};
