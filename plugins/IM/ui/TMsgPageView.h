#pragma once

#include "TMsgPager.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class TExRichEdit;
class QToolButton;
class QTreeWidget;

// The page view of the message managers: a flat view of the page's
// messages ("平板模式") or a table with the selected row's message below
// ("传统模式"), a page bar, and the date groups. The contact manager picks a
// date with DtpDate; the global one shows the groups in cmbDate.
class TMsgPageView : public QWidget
{
    Q_OBJECT
public:
    enum class DateChoice { Picker, Combo };
    TMsgPageView(int pageSize, DateChoice dates, QWidget* parent = nullptr);

    TMsgPager& Pager() { return m_pager; }

    // Views and table cleared, groups back to "全部", page bar hidden.
    void Clear();
    // The view of the down mode button, with the mode buttons.
    void ShowDownView();
    // Only the list view, without mode buttons (search results).
    void ShowListOnly();
    // Pages the selection from page 1 and shows the page bar.
    void PageSelection();
    void ShowPage(int page);
    // Makes the group the selection and pages it.
    void SelectGroup(int index);
    // The group of the date's text, else the box and "全部", the picker back to today.
    void FilterByDate(const QDate& date);
    // The input box for the page size (double-click on the page bar).
    void AskPageSize();

    QToolButton* spMemo() const { return m_spMemo; }
    QToolButton* spList() const { return m_spList; }
    QWidget* PnResult() const { return m_pnResult; }
    QWidget* PnMsgList() const { return m_pnMsgList; }
    QWidget* PnPage() const { return m_pnPage; }
    TExRichEdit* MsgList() const { return m_msgList; }
    TExRichEdit* MsgList2() const { return m_msgList2; }
    QTreeWidget* lvResult() const { return m_lvResult; }
    QLabel* Lbpage() const { return m_lbpage; }
    QComboBox* cmbpage() const { return m_cmbpage; }
    QComboBox* cmbDate() const { return m_cmbDate; }
    QDateEdit* DtpDate() const { return m_dtpDate; }
    QToolButton* FirstButton() const { return m_first; }
    QToolButton* PrevButton() const { return m_prev; }
    QToolButton* NextButton() const { return m_next; }
    QToolButton* LastButton() const { return m_last; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillGroups();
    void ShowRow();
    void ClearViews();

    TMsgPager m_pager;
    QList<TLogMessage> m_rows;
    QToolButton* m_spMemo = nullptr;
    QToolButton* m_spList = nullptr;
    QWidget* m_pnResult = nullptr;
    QWidget* m_pnMsgList = nullptr;
    QWidget* m_pnPage = nullptr;
    TExRichEdit* m_msgList = nullptr;
    TExRichEdit* m_msgList2 = nullptr;
    TExRichEdit* m_scratch = nullptr;
    QTreeWidget* m_lvResult = nullptr;
    QLabel* m_lbpage = nullptr;
    QComboBox* m_cmbpage = nullptr;
    QComboBox* m_cmbDate = nullptr;
    QDateEdit* m_dtpDate = nullptr;
    QToolButton* m_first = nullptr;
    QToolButton* m_prev = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_last = nullptr;
};
