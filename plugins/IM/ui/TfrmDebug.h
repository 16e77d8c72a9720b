#pragma once

#include "TfrmDockable.h"

#include <QColor>
#include <QStringList>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTextEdit;
class TExRichEdit;
class TJabberSession;

// The traffic console ("调试器"): every text sent to and received from the
// server, the lines other parts write into it, and raw XML and a few
// commands typed by the user. One per process, dockable.
class TfrmDebug : public TfrmDockable
{
    Q_OBJECT
public:
    static constexpr int MaxLines = 500;
    static const QColor SentColor;
    static const QColor RecvColor;
    static const QColor MsgColor;

    explicit TfrmDebug(TJabberSession& session, QWidget* parent = nullptr);
    ~TfrmDebug() override;

    // The console, nullptr while none exists.
    static TfrmDebug* Instance();

    void AddLine(const QString& text, const QColor& color);
    // Traffic and session events as the listeners receive them.
    void DataEvent(const QString& event, const QString& text);
    void SessionEvent(const QString& event);
    // Sends the input box: raw XML to the stream, "/" commands to the console.
    void SendInput();
    void PutTemplate(const QString& before, const QString& after);
    // Searches the traffic view for the text from the end of the selection.
    bool FindText(const QString& text);
    // Lines in the traffic view.
    int LineCount() const;
    // The program's parameters "/args" prints; the process's own when unset.
    void SetArguments(const QStringList& arguments) { m_arguments = arguments; }

    void DockForm() override;
    void FloatForm() override;

    QLabel* lblJID() const { return m_lblJID; }
    QTextEdit* MsgDebug() const { return m_msgDebug; }
    TExRichEdit* MemoSend() const { return m_memoSend; }
    QMenu* PopupMenu1() const { return m_popup; }
    QPushButton* btnClose() const { return m_btnClose; }
    QAction* WordWrap1() const { return m_wordWrap; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Command(const QString& text);
    void ShowJID();
    void TrimLines();
    void OpenFind();

    TJabberSession& m_session;
    int m_dataListener = -1;
    int m_sessionListener = -1;
    QStringList m_arguments;
    QLabel* m_lblJID = nullptr;
    QTextEdit* m_msgDebug = nullptr;
    TExRichEdit* m_memoSend = nullptr;
    QMenu* m_popup = nullptr;
    QPushButton* m_btnClose = nullptr;
    QAction* m_wordWrap = nullptr;
};

// Creates the console when absent and shows it the dockable way; without a
// session it says why it opens nothing.
void ShowDebugConsole();
inline const QString kDebugWithoutSession =
    QStringLiteral("尚未登录即时通讯服务器，调试器没有可以显示的通信内容。请先登录后再打开调试器。");
void DockDebugConsole();
void FloatDebugConsole();
void CloseDebugConsole();
// A red line in the console when it exists and is visible.
void DebugConsoleMsg(const QString& text);
