#pragma once

#include "TMivoBaseForm.h"

#include <QVector>

class QCheckBox;
class QListWidget;

// "定制通知选项": per event, which notifications it gives (1 toast, 4 flash
// the taskbar button, 16 flash the tray icon), with the defaults to go back to.
class TfrmCustomNotify : public TMivoDialog
{
    Q_OBJECT
public:
    static constexpr int BitToast = 1;
    static constexpr int BitFlash = 4;
    static constexpr int BitTray = 16;

    explicit TfrmCustomNotify(QWidget* parent = nullptr);

    void AddEvent(const QString& caption);
    void SetEventValue(int index, int bits);
    int GetEventValue(int index) const;

    QListWidget* lstEvents() const { return m_events; }
    QCheckBox* chkToast() const { return m_toast; }
    QCheckBox* chkFlash() const { return m_flash; }
    QCheckBox* chkTray() const { return m_tray; }
    // The link "恢复缺省设置".
    void RestoreDefaults();
    // Selecting a row shows its options.
    void SelectRow(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Grow(int index);
    void BoxClicked();
    bool RowChecked(int row) const;

    QVector<int> m_current;
    QVector<int> m_defaults;
    QListWidget* m_events;
    QCheckBox* m_toast;
    QCheckBox* m_flash;
    QCheckBox* m_tray;
};
