#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TExRichEdit;

// "即时邮件历史记录": every received instant mail of the received-mail folder,
// with a preview of the selected one, and its opening and deletion. The
// list is filled after the window is on screen, one file per turn of the
// event loop, so a full folder never holds the window up; files that do not
// read as a mail are left out.
class TInmHistoryForm : public QDialog
{
    Q_OBJECT
public:
    explicit TInmHistoryForm(QWidget* parent = nullptr);

    // The mail file of the row, a full path; empty when the row has none.
    static QString RowFile(const QTreeWidgetItem* row);

    QTreeWidget* lvInm() const { return m_lvInm; }
    QLabel* txtFrom() const { return m_txtFrom; }
    QLabel* txtSubject() const { return m_txtSubject; }
    TExRichEdit* txtMsg() const { return m_txtMsg; }
    QMenu* PopHistory() const { return m_popHistory; }
    bool Filled() const { return m_filled; }

    // "打开邮件": the selected mail in a read window of its own.
    void OpenSelected();
    // "删除邮件": asks, then deletes the selected mail's file and row.
    void DeleteSelected();

signals:
    // The list holds every mail of the folder.
    void filled();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void StartFill();
    void FillNext();
    void Preview();

    QTreeWidget* m_lvInm = nullptr;
    QLabel* m_txtFrom = nullptr;
    QLabel* m_txtSubject = nullptr;
    TExRichEdit* m_txtMsg = nullptr;
    QMenu* m_popHistory = nullptr;
    QStringList m_pending;  // files still to list
    bool m_fillStarted = false;
    bool m_filled = false;
};

// The main window's "即时邮件记录(&I)": the history, modal, freed afterwards.
void ShowInmHistory(QWidget* parent);
