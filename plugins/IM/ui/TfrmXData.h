#pragma once

#include "TMivoBaseForm.h"

#include <QList>
#include <memory>
#include <utility>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TXMLTag;
class TframeGeneric;

// A "jabber:x:data" form that arrived in a message or an iq result, shown
// whole; a form of type "form" is answered exactly once, by its submission
// or its cancellation (also when the window is closed otherwise).
class TfrmXData : public TMivoBaseForm
{
    Q_OBJECT
public:
    explicit TfrmXData(QWidget* parent = nullptr);
    ~TfrmXData() override;

    void Render(const TXMLTag& packet);
    // The reply packet addressed to the sender, and its empty x element.
    std::pair<std::unique_ptr<TXMLTag>, TXMLTag*> BuildReply() const;
    // The submitted form, or nullptr (with the toast) when a field is invalid.
    std::unique_ptr<TXMLTag> BuildSubmit();
    void Submit();
    void Cancel();

    const QString& FormType() const { return m_formType; }
    bool Answered() const { return m_answered; }
    QList<TframeGeneric*> Fields() const;
    QLabel* lblIns() const { return m_ins; }
    QPushButton* btnOK() const { return m_ok; }
    QPushButton* btnCancel() const { return m_cancel; }
    QScrollArea* box() const { return m_box; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_packetKind;
    QString m_sender;
    QString m_queryNamespace;
    QString m_thread;
    QString m_formType;
    QString m_title;
    bool m_answered = false;
    QLabel* m_ins;
    QFrame* m_insBevel;
    QScrollArea* m_box;
    QVBoxLayout* m_fields;
    QFrame* m_buttons;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// Opens a form window for the packet, in front; it frees itself when closed.
TfrmXData* ShowXDataForm(const TXMLTag& packet);
