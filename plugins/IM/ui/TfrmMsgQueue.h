#pragma once

#include "EventSpool.h"
#include "TfrmDockable.h"

#include <QString>
#include <memory>
#include <vector>

class QMenu;
class QTreeWidget;
class TExRichEdit;
class TJabberEvent;

// "事件查看": the events the session delivered to the queue rather than to
// a window, listed with sender, date and subject. It keeps them in the
// spool file so they outlive the program; a double click opens a copy.
class TfrmMsgQueue : public TfrmDockable
{
    Q_OBJECT
public:
    explicit TfrmMsgQueue(QWidget* parent = nullptr);
    ~TfrmMsgQueue() override;

    // The queue takes the event, with the text and image its row shows.
    void LogEvent(std::unique_ptr<TJabberEvent> event, const QString& text, int image);
    void SaveEvents();
    void LoadEvents();
    // "删除": the selected events, then the row at the (last) removed
    // position is selected.
    void RemoveSelected();
    // Double click: a copy of the selected event goes to its window.
    void OpenSelected();
    // The column's width went into "quecol_" + (index + 1).
    void ColumnResized(int column, int width);

    const EventSpool::EventList& Events() const { return m_events; }
    QTreeWidget* lstEvents() const { return m_list; }
    TExRichEdit* txtMsg() const { return m_txtMsg; }
    QMenu* popMsgQueue() const { return m_popup; }
    static QString SpoolPath();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddRow(const TJabberEvent& event);
    void SelectionChanged();
    void SelectRow(int row);

    EventSpool::EventList m_events;
    QTreeWidget* m_list = nullptr;
    TExRichEdit* m_txtMsg = nullptr;
    QMenu* m_popup = nullptr;
    bool m_applyingWidths = false;
};

// The one queue window, made (and its spool loaded) on first use.
TfrmMsgQueue* GetMsgQueue();
// The window when it exists, without making it.
TfrmMsgQueue* FindMsgQueue();
// Shows the queue: in expanded mode in the main window's right-hand panel,
// else floating.
void ShowMsgQueue();
// Docks the queue into the panel (expanded mode).
void DockMsgQueue(QWidget* panel);
