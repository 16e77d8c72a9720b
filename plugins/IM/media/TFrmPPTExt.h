#pragma once

#include "TMivoBaseForm.h"

#include <QPointer>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TfrmPPT;

// The presentation's navigation bar at the bottom of the chat panel: the
// console's commands again, the page list and the sync state.
class TFrmPPTExt : public TMivoBaseForm
{
    Q_OBJECT
public:
    static constexpr int BarHeight = 60;

    explicit TFrmPPTExt(TfrmPPT* console, QWidget* parent);

    TfrmPPT* Console() const { return m_console; }
    QComboBox* PageList() const { return m_pages; }
    QLabel* Status() const { return m_status; }
    QProgressBar* Animation() const { return m_animate; }
    QPushButton* Button(const QString& name) const;

    // "第n页/共N页" for every page, the first selected.
    void FillPages(int count);
    void SelectPage(int page);
    QString SelectedText() const;
    // The four page buttons and the busy animation.
    void SetSyncing(bool syncing);
    void SetStatus(const QString& text);
    void EnableFullScreen(bool enabled);

private:
    QPushButton* AddButton(const char* name, const QString& text);

    QPointer<TfrmPPT> m_console;
    QComboBox* m_pages = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_animate = nullptr;
};
