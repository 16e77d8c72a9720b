#pragma once

#include "TfrmDockable.h"

#include <QStringList>
#include <QTextCharFormat>
#include <functional>

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QSplitter;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class TExRichEdit;
class TPrefController;
class TFormatBar;

// What every conversation window shares: the read-only view, the input box
// with its formatting tool bar, the keys that send, close and page through
// what was sent, the flashing that draws attention to an inactive window,
// and the queue of log entries written when the window closes.
class TfrmBaseChat : public TfrmDockable
{
    Q_OBJECT
public:
    static constexpr quint32 WM_CHATFLASH = 6424;

    explicit TfrmBaseChat(QWidget* parent = nullptr);
    ~TfrmBaseChat() override;

    // Sends what the input box holds; the base keeps the sent history.
    virtual void SendInput();
    // A chat plug-in's item of the input box's menu was clicked.
    virtual void PluginMenuClick(QAction* item) = 0;
    // Docked, the window shows its close button; both ways the view ends
    // scrolled to its end.
    void DockForm() override;
    void FloatForm() override;

    // The window's switches. Every action whose object name begins with the
    // menu's name (the item and its tool-bar twin) shows the same check.
    void ToggleOnTop();
    void ToggleReturns(TPrefController& prefs);
    void ToggleWordwrap(TPrefController& prefs);

    // The picker's selection: the picture of the first (or second) set.
    void InsertEmoticon(bool firstSet, int index);
    void HideEmoticonPicker();
    // Draws attention to the window while it is not active.
    void Flash();
    void ScrollToBottom();
    void AddToLog(const QString& entry);
    // What the tool bar edits: the selection's attributes, else the box's.
    QTextCharFormat InputAttributes() const;
    void MergeInputAttributes(const QTextCharFormat& format);

    TExRichEdit* MsgList() const { return m_msgList; }
    TExRichEdit* MsgOut() const { return m_msgOut; }
    TExRichEdit* TmpEdit() const { return m_tmpEdit; }
    QWidget* pnlchat() const { return m_pnlChat; }
    QWidget* pnlInput() const { return m_pnlInput; }
    QSplitter* Splitter1() const { return m_splitter; }
    QPushButton* spbtnSend() const { return m_send; }
    QTimer* timWinFlash() const { return m_timWinFlash; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QComboBox* cboFontName() const;
    QComboBox* cboFontSize() const;
    QToolButton* BoldButton() const;
    QToolButton* ItalicButton() const;
    QToolButton* UnderlineButton() const;
    QComboBox* ColorBox1() const;
    TFormatBar& FormatBar() const { return *m_format; }
    QAction* smsButton() const { return m_smsButton; }
    QAction* EmoticonsButton() const { return m_emoticonsButton; }
    QAction* VideoButton() const { return m_videoButton; }
    QAction* AudioButton() const { return m_audioButton; }
    QAction* GetSreenButton() const { return m_getScreenButton; }
    QAction* MsgLogButton() const { return m_msgLogButton; }
    QMenu* popMsgList() const { return m_popMsgList; }
    QMenu* popOut() const { return m_popOut; }
    // The caption's flash state (inverted while true).
    bool CaptionFlashed() const { return m_captionFlashed; }

    QStringList SentHistory;
    int HistoryIndex = -1;
    bool EmbedReturns = false;
    bool WrapInput = true;
    QStringList LogQueue;

protected:
    // The button that closes the window while it is docked.
    void SetDockCloseButton(QWidget* button) { m_dockClose = button; }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The layout of pnlchat's parent, where derived windows add their head
    // and side panels around the conversation.
    QVBoxLayout* ChatColumn() const { return m_column; }
    // A character typed into the input box; false swallows it.
    virtual bool KeyTyped(QChar key);
    // After every change of the input box.
    virtual void MsgOutChanged();
    // The window became the user's conversation.
    void ActivateChat();
    void StopWinFlash();
    // The tool bar items on or off (session lost and back).
    void SetToolBarEnabled(bool enabled);
    void FinishDock();

private:
    void BuildToolBar();
    void BuildMenus();
    void MsgOutKeyDown(QKeyEvent* event);
    void MsgOutKeyUp(QKeyEvent* event);
    void ShowHistoryEntry();
    void ShowPickerAt(const QPoint& topLeft);
    void EmoticonsButtonClick();
    // "截屏": the screen image editor's picture goes into the input box.
    void GetSreenButtonClick();
    // A picture into the input box at the caret, in the attributes there.
    void InsertPicture(const QImage& picture);
    void Emoticons1Click();
    void OpenLinkAt(const QPoint& viewportPos);

    TExRichEdit* m_msgList = nullptr;
    TExRichEdit* m_msgOut = nullptr;
    TExRichEdit* m_tmpEdit = nullptr;
    QWidget* m_pnlChat = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_pnlInput = nullptr;
    QSplitter* m_splitter = nullptr;
    QPushButton* m_send = nullptr;
    QTimer* m_timWinFlash = nullptr;
    QToolBar* m_toolBar = nullptr;
    TFormatBar* m_format = nullptr;
    QAction* m_smsButton = nullptr;
    QAction* m_emoticonsButton = nullptr;
    QAction* m_videoButton = nullptr;
    QAction* m_audioButton = nullptr;
    QAction* m_getScreenButton = nullptr;
    QAction* m_msgLogButton = nullptr;
    QMenu* m_popMsgList = nullptr;
    QMenu* m_popOut = nullptr;
    bool m_captionFlashed = false;
    QWidget* m_dockClose = nullptr;

    void TogglePref(TPrefController& prefs, const QString& pref, const QString& menuName, bool& value);
};
