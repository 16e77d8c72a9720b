#pragma once

#include "TJUDItem.h"

#include <QAbstractTableModel>
#include <QTreeView>
#include <functional>

class QAction;
class QMenu;

// The rows of a search result as a table for the list view.
class TJUDResultModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TJUDResultModel(TJUDResults& results, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // After the results changed.
    void Reload();

private:
    TJUDResults& m_results;
};

// "lstContacts": the result list of the directory windows with its
// sorting, keyboard find and the commands add, profile, chat and message.
class TJUDResultView : public QTreeView
{
    Q_OBJECT
public:
    // `sort` is the sort state of the owning window class.
    TJUDResultView(TJUDResults::SortState& sort, QWidget* parent = nullptr);

    TJUDResults& Results() { return m_results; }
    TJUDResultModel* Model() const { return m_model; }
    // After the results were filled: columns sized, rows shown.
    void Reload();
    void SortByColumn(int column);
    // The caption of the one selected row, empty otherwise.
    QString SelectedJid() const;
    QList<int> SelectedRows() const;
    // The user search widens its columns to their texts.
    bool WidenColumns = false;
    // Columns captioned "JID" are hidden (the user search).
    bool HideJidCaption = false;

    // The add command's group.
    std::function<QString()> Group;
    void AddSelected();
    void ShowSelectedProfile();
    void ChatWithSelected();
    void MessageSelected();
    QMenu* ContextMenu() const { return m_menu; }
    void UpdateMenu();

    void keyboardSearch(const QString& search) override;

private:
    TJUDResults m_results;
    TJUDResults::SortState& m_sort;
    TJUDResultModel* m_model;
    QMenu* m_menu;
    QAction* m_profile;
    QAction* m_chat;
    QAction* m_message;
};
