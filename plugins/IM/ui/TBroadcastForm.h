#pragma once

#include <QList>
#include <QWidget>
#include <memory>

class QPushButton;
class QVBoxLayout;
class TExRichEdit;
class TJabberRosterItem;
class TJabberSession;
class TMivoChat;
class TframeTreeRoster;

// What both broadcast windows share: the roster tree in which the
// recipients are checked ("请选择发送对象"), the text box, "发送(S)" and
// "取消(&C)", the automation chat object that lets chat plug-ins see the
// text, and the checks before anything goes out. The window frees itself
// when it closes.
class TBroadcastForm : public QWidget
{
    Q_OBJECT
public:
    ~TBroadcastForm() override;

    // "发送(S)".
    virtual void SendClick() = 0;

    TframeTreeRoster* frameTreeRoster() const { return m_tree; }
    TExRichEdit* txtMsg() const { return m_txtMsg; }
    QPushButton* btnSend() const { return m_send; }
    QPushButton* btnCancel() const { return m_cancel; }
    TMivoChat& ChatObject() const { return *m_chat; }

protected:
    TBroadcastForm(TJabberSession& session, const QString& name, const QString& caption, QWidget* parent);
    // Where a derived window puts what goes above the tree.
    QVBoxLayout* TopLayout() const { return m_top; }
    // Where a derived window puts what goes between "内容:" and the box.
    QVBoxLayout* BoxLayout() const { return m_boxColumn; }
    // An empty box, text the plug-ins empty, or no recipient: the toast,
    // and false. Otherwise the checked contacts in the tree's order.
    bool CheckInput(QList<TJabberRosterItem*>& recipients);

    TJabberSession& m_session;

private:
    TframeTreeRoster* m_tree = nullptr;
    TExRichEdit* m_txtMsg = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_cancel = nullptr;
    QVBoxLayout* m_top = nullptr;
    QVBoxLayout* m_boxColumn = nullptr;
    std::unique_ptr<TMivoChat> m_chat;
};

// Opens the window over the main session with the contacts checked: shown
// without taking the activation (minimised while the main window is), then
// focused.
void ShowBroadcastForm(TBroadcastForm* form, const QList<TJabberRosterItem*>& checked);
