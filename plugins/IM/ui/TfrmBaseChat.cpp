/*
 * Builds the common chat window: a message view above an input box with a tool bar, pop-up menus,
 * emoticon picker and caption flashing. Events of both boxes pass through eventFilter, which sends
 * keys to MsgOutKeyDown and MsgOutKeyUp, opens links and menus, and calls ActivateChat on focus.
 * SendInput files the text in SentHistory, and HistoryIndex walks through it. Flash starts the
 * timer by a bus message to the window itself, and activating, resizing, painting or docking stops
 * it. The main window's CurrentChat names the active chat and must be cleared before that chat is
 * destroyed.
 */
#include "TfrmBaseChat.h"

#include "ChatLinks.h"
#include "EmoticonImages.h"
#include "MsgDisplay.h"
#include "TfrmEmoticons.h"
#include "TFormatBar.h"
#include "JabberUtils.h"
#include "TExRichEdit.h"
#include "TJabberSession.h"
#include "TPrefController.h"
#include "TfrmMivo.h"
#include "TMivoWindows.h"
#include "MessageBus.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kInputMinHeight = 60;
constexpr int kViewMinHeight = 88;
constexpr int kFlashMs = 500;
const QString kChatTextbox = QStringLiteral("chat_textbox");

QAction* BarAction(QToolBar* bar, const QString& name, const QString& text, const QString& hint)
{
    QAction* action = bar->addAction(text);
    action->setObjectName(name);
    action->setToolTip(hint);
    return action;
}
} // namespace

TfrmBaseChat::TfrmBaseChat(QWidget* parent) : TfrmDockable(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    outer->addLayout(row, 1);
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("pnlColumn"));
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    row->addWidget(column, 1);

    m_pnlChat = new QWidget(column);
    m_pnlChat->setObjectName(QStringLiteral("pnlchat"));
    auto* chatLayout = new QVBoxLayout(m_pnlChat);
    chatLayout->setContentsMargins(2, 2, 2, 2);
    m_splitter = new QSplitter(Qt::Vertical, m_pnlChat);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->setChildrenCollapsible(false);
    chatLayout->addWidget(m_splitter);
    m_column->addWidget(m_pnlChat, 1);

    m_msgList = new TExRichEdit(m_splitter);
    m_msgList->setObjectName(QStringLiteral("MsgList"));
    m_msgList->setReadOnly(true);
    m_msgList->setUndoRedoEnabled(false);
    m_msgList->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    m_msgList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_msgList->setMinimumHeight(kViewMinHeight);
    // Qt's own menu is off here and in the input box; eventFilter opens the window's menus on a
    // right-button release.
    m_msgList->setContextMenuPolicy(Qt::NoContextMenu);
    m_splitter->addWidget(m_msgList);

    m_pnlInput = new QWidget(m_splitter);
    m_pnlInput->setObjectName(QStringLiteral("pnlInput"));
    m_pnlInput->setMinimumHeight(kInputMinHeight);
    auto* input = new QVBoxLayout(m_pnlInput);
    input->setContentsMargins(0, 0, 0, 0);
    input->setSpacing(1);
    m_toolBar = new QToolBar(m_pnlInput);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolBar->setIconSize(QSize(16, 16));
    input->addWidget(m_toolBar);
    auto* boxRow = new QHBoxLayout;
    boxRow->setSpacing(2);
    m_msgOut = new TExRichEdit(m_pnlInput);
    m_msgOut->setObjectName(QStringLiteral("MsgOut"));
    m_msgOut->setUndoRedoEnabled(false);
    m_msgOut->setTabChangesFocus(false);
    m_msgOut->setAttribute(Qt::WA_InputMethodEnabled);
    m_msgOut->setContextMenuPolicy(Qt::NoContextMenu);
    boxRow->addWidget(m_msgOut, 1);
    m_send = new QPushButton(QStringLiteral("发送(&S)"), m_pnlInput);
    m_send->setObjectName(QStringLiteral("spbtnSend"));
    m_send->setEnabled(false);
    m_send->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    boxRow->addWidget(m_send);
    input->addLayout(boxRow, 1);
    m_splitter->addWidget(m_pnlInput);
    // The view was added first, so it is index 0 and the input panel index 1. A growing window
    // gives its extra height to the view, and the input panel keeps its own.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);

    m_tmpEdit = new TExRichEdit(this);
    m_tmpEdit->setObjectName(QStringLiteral("TmpEdit"));
    m_tmpEdit->hide();

    m_timWinFlash = new QTimer(this);
    m_timWinFlash->setObjectName(QStringLiteral("timWinFlash"));
    m_timWinFlash->setInterval(kFlashMs);
    // Each tick flips the state, and only every second one alerts: with 500 ms ticks, the first
    // after half a second and then one a second.
    connect(m_timWinFlash, &QTimer::timeout, this, [this] {
        m_captionFlashed = !m_captionFlashed;
        if (m_captionFlashed)
            QApplication::alert(window(), kFlashMs);
    });

    // The tool bar's format controls work on m_msgOut and the menus act on both boxes, so these
    // calls must follow the creation of the boxes.
    BuildToolBar();
    BuildMenus();

    // FormCreate: the input panel's height is the user's, or becomes it.
    int inputHeight = 120;
    // A stored 0 means no height was chosen yet, so 120 is used and stored. A stored 40 is raised
    // to the minimum of 60.
    if (MainSession) {
        const int stored = MainSession->Prefs().GetInt(kChatTextbox);
        if (stored != 0)
            inputHeight = std::max(stored, kInputMinHeight);
        else
            MainSession->Prefs().SetInt(kChatTextbox, inputHeight);
    }
    resize(560, 400);
    // At a height of 400 with an input of 120 the view gets 280. A very tall input still leaves
    // the view at least 88 in this request, and the splitter fits the two sizes to the room it
    // has.
    m_splitter->setSizes({std::max(kViewMinHeight, height() - inputHeight), inputHeight});
    // Connected after the first sizes are set, so building the window does not store a height. The
    // value is that of the whole panel, tool bar included, as it is when read back above.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        if (MainSession)
            MainSession->Prefs().SetInt(kChatTextbox, m_pnlInput->height());
    });

    connect(m_send, &QPushButton::clicked, this, [this] { SendInput(); });
    // Runs for typing and for changes made by code, so clearing the box in SendInput turns the
    // button off again.
    connect(m_msgOut, &QTextEdit::textChanged, this, [this] {
        m_send->setEnabled(!m_msgOut->toPlainText().isEmpty());
        MsgOutChanged();
    });
    // Keys and focus arrive at the edit itself but mouse events at its viewport, so both need the
    // filter.
    m_msgOut->installEventFilter(this);
    m_msgOut->viewport()->installEventFilter(this);
    m_msgList->installEventFilter(this);
    m_msgList->viewport()->installEventFilter(this);

    // Flash posts to this handler. Restarting the timer makes the first tick come a full interval
    // after the message.
    ipc::MessageBus::Instance().Register(this, [this](const ipc::BusMessage& message) -> qint64 {
        if (message.message == WM_CHATFLASH) {
            m_timWinFlash->stop();
            m_timWinFlash->start();
        }
        return 0;
    });
    // Shows the starting attributes in the tool bar, which would otherwise wait for the first move
    // of the caret.
    m_format->FollowSelection();
}

TfrmBaseChat::~TfrmBaseChat()
{
    // The main window keeps a plain pointer, which would be left pointing at a destroyed window.
    if (TfrmMivo* main = TfrmMivo::Instance(); main && main->CurrentChat == this)
        main->CurrentChat = nullptr;
}

void TfrmBaseChat::BuildToolBar()
{
    m_smsButton = BarAction(m_toolBar, QStringLiteral("smsButton"), QStringLiteral("短信"), QStringLiteral("如果对方不在线则发送到手机"));
    m_smsButton->setCheckable(true);
    m_smsButton->setVisible(false);

    m_format = new TFormatBar(m_toolBar, m_msgOut);

    m_emoticonsButton = BarAction(m_toolBar, QStringLiteral("EmoticonsButton"), QStringLiteral("☺"), QStringLiteral("表情图释"));
    m_videoButton = BarAction(m_toolBar, QStringLiteral("VideoButton"), QStringLiteral("视频"), QStringLiteral("视频对话"));
    m_audioButton = BarAction(m_toolBar, QStringLiteral("AudioButton"), QStringLiteral("音频"), QStringLiteral("音频对话"));
    m_getScreenButton = BarAction(m_toolBar, QStringLiteral("GetSreenButton"), QStringLiteral("截屏"), QStringLiteral("截取屏幕(Ctrl+Alt+S)"));
    m_msgLogButton = BarAction(m_toolBar, QStringLiteral("MsgLogButton"), QStringLiteral("聊天记录"), QStringLiteral("查看聊天记录"));

    connect(m_emoticonsButton, &QAction::triggered, this, [this] { EmoticonsButtonClick(); });
    // Capture needs the media part's editor, which needs an X11 display.
    if (TMivoWindows::Install().MediaHooks().ShowScreenImageEditor) {
        connect(m_getScreenButton, &QAction::triggered, this, [this] { GetSreenButtonClick(); });
    } else {
        m_getScreenButton->setEnabled(false);
        // SetToolBarEnabled looks for this mark, so enabling the whole bar does not bring the
        // button back.
        m_getScreenButton->setProperty("zarnDisabled", true);
    }
}

void TfrmBaseChat::BuildMenus()
{
    m_popMsgList = new QMenu(this);
    m_popMsgList->setObjectName(QStringLiteral("popMsgList"));
    QAction* copy1 = m_popMsgList->addAction(QStringLiteral("复制(&C)"));
    copy1->setObjectName(QStringLiteral("Copy1"));
    connect(copy1, &QAction::triggered, m_msgList, &QTextEdit::copy);
    QAction* copyAll1 = m_popMsgList->addAction(QStringLiteral("复制全部(&A)"));
    copyAll1->setObjectName(QStringLiteral("CopyAll1"));
    connect(copyAll1, &QAction::triggered, this, [this] {
        m_msgList->selectAll();
        m_msgList->copy();
    });
    QAction* clear1 = m_popMsgList->addAction(QStringLiteral("清除(&R)"));
    clear1->setObjectName(QStringLiteral("Clear1"));
    // Clearing the view also forgets the sent messages. Index -1 fits the empty list: a step down
    // goes to 0, finds no entry and returns to -1.
    connect(clear1, &QAction::triggered, this, [this] {
        m_msgList->clear();
        SentHistory.clear();
        HistoryIndex = -1;
    });

    m_popOut = new QMenu(this);
    m_popOut->setObjectName(QStringLiteral("popOut"));
    const auto item = [this](const QString& name, const QString& text, const QKeySequence& keys, auto slot) {
        QAction* action = m_popOut->addAction(text);
        action->setObjectName(name);
        action->setShortcut(keys);
        action->setShortcutVisibleInContextMenu(true);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    item(QStringLiteral("Copy2"), QStringLiteral("剪切(&U)"), QKeySequence::Cut, [this] { m_msgOut->cut(); });
    item(QStringLiteral("Copy3"), QStringLiteral("复制(&C)"), QKeySequence::Copy, [this] { m_msgOut->copy(); });
    item(QStringLiteral("Select2"), QStringLiteral("复制全部(&A)"), QKeySequence::SelectAll, [this] {
        m_msgOut->selectAll();
        m_msgOut->copy();
    });
    item(QStringLiteral("Paste1"), QStringLiteral("粘贴(&P)"), QKeySequence::Paste, [this] { m_msgOut->paste(); });
    m_popOut->addSeparator();
    QAction* emoticons = item(QStringLiteral("Emoticons1"), QStringLiteral("表情(&E)"), QKeySequence(Qt::CTRL | Qt::Key_E),
                              [this] { Emoticons1Click(); });
    // The box handles Ctrl+E itself: the menu is not open while typing.
    m_msgOut->addAction(emoticons);
    // The shortcut works only while this box has the focus, so it does not compete with the same
    // shortcut in other chat windows.
    emoticons->setShortcutContext(Qt::WidgetShortcut);
    m_popOut->addSeparator()->setObjectName(QStringLiteral("PluginSeparator"));
}

void TfrmBaseChat::SetToolBarEnabled(bool enabled)
{
    for (QAction* action : m_toolBar->actions())
        action->setEnabled(enabled && action->property("zarnDisabled").isNull());
}

// Files the text and empties the box for the next message. Whatever needs the text must read it
// before this runs.
void TfrmBaseChat::SendInput()
{
    SentHistory << m_msgOut->toPlainText();
    // One past the newest entry, so the first step up shows the message just sent.
    HistoryIndex = int(SentHistory.size());
    // The next message is typed in the attributes the user chose: clearing
    // the box would drop them, and the tool bar would show nothing.
    const QTextCharFormat kept = TExRichEdit::TypingAttributes(m_msgOut->currentCharFormat());
    m_msgOut->clear();
    m_msgOut->setCurrentCharFormat(kept);
    // Clearing moved the tool bar away from the kept attributes, so it is brought in line once
    // they are set again.
    m_format->FollowSelection();
    m_msgOut->setFocus();
}

// Asked before a typed character goes in; returning false drops it. Here everything is let
// through.
bool TfrmBaseChat::KeyTyped(QChar)
{
    return true;
}

// Called after each change of the input box, once the send button is up to date.
void TfrmBaseChat::MsgOutChanged() {}

void TfrmBaseChat::AddToLog(const QString& entry)
{
    LogQueue << entry;
}

QComboBox* TfrmBaseChat::cboFontName() const { return m_format->cboFontName(); }
QComboBox* TfrmBaseChat::cboFontSize() const { return m_format->cboFontSize(); }
QToolButton* TfrmBaseChat::BoldButton() const { return m_format->BoldButton(); }
QToolButton* TfrmBaseChat::ItalicButton() const { return m_format->ItalicButton(); }
QToolButton* TfrmBaseChat::UnderlineButton() const { return m_format->UnderlineButton(); }
QComboBox* TfrmBaseChat::ColorBox1() const { return m_format->ColorBox1(); }

QTextCharFormat TfrmBaseChat::InputAttributes() const
{
    return m_format->InputAttributes();
}

void TfrmBaseChat::MergeInputAttributes(const QTextCharFormat& format)
{
    m_format->MergeInputAttributes(format);
}

void TfrmBaseChat::MsgOutKeyDown(QKeyEvent* event)
{
    // Other modifiers are masked out. Enter on the number pad carries a keypad modifier and would
    // otherwise not count as an unmodified key.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    TfrmMivo* main = TfrmMivo::Instance();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (mods & Qt::ControlModifier) && Docked() && main) {
        QTabWidget* tabs = main->Tabs();
        const int count = tabs->count();
        const int step = (mods & Qt::ShiftModifier) || key == Qt::Key_Backtab ? -1 : 1;
        int index = tabs->currentIndex();
        for (int i = 0; i < count; ++i) {
            // Adding the count keeps the remainder from going negative: of four tabs, 3 goes
            // forward to 0 and 0 goes back to 3. Hidden tabs are passed over, and after at most
            // one full round the search ends.
            index = (index + step + count) % count;
            if (tabs->isTabVisible(index)) {
                tabs->setCurrentIndex(index);
                break;
            }
        }
        event->accept();
        return;
    }
    if (key == Qt::Key_W && (mods & Qt::ControlModifier)) {
        event->accept();
        close();
        return;
    }
    // Ctrl+Enter sends in either mode. Plain Enter sends only while EmbedReturns is off, and
    // otherwise reaches the box as a line break; so does Shift+Enter in both modes.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        ((mods == Qt::NoModifier && !EmbedReturns) || mods == Qt::ControlModifier)) {
        event->accept();
        SendInput();
        return;
    }
    if (key == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    // Key events start out accepted, and eventFilter takes an accepted one as handled. Without
    // this line no ordinary key would reach the box.
    event->ignore();
}

// Ctrl+Up and Ctrl+Down walk through the sent messages. After three messages the index is 3; steps
// up show entries 2, 1 and 0, and a further one stays at 0 and leaves the box as it is.
void TfrmBaseChat::MsgOutKeyUp(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods != Qt::ControlModifier)
        return;
    const int count = int(SentHistory.size());
    if (event->key() == Qt::Key_Up) {
        --HistoryIndex;
        if (HistoryIndex < 0) {
            HistoryIndex = 0;
            return;
        }
        ShowHistoryEntry();
    } else if (event->key() == Qt::Key_Down) {
        // Just after sending, the index is already past the newest entry and there is nothing
        // further down.
        if (HistoryIndex == count)
            return;
        // From the newest of three, index 2, this gives 3, which has no entry; the index returns
        // to 2 and the box keeps its text.
        ++HistoryIndex;
        if (HistoryIndex < count)
            ShowHistoryEntry();
        else
            HistoryIndex = count - 1;
    }
}

void TfrmBaseChat::ShowHistoryEntry()
{
    // Guards the list access. After the history was cleared there is no valid index at all.
    if (HistoryIndex < 0 || HistoryIndex >= SentHistory.size())
        return;
    m_msgOut->setPlainText(SentHistory.at(HistoryIndex));
    m_msgOut->moveCursor(QTextCursor::End);
    m_msgOut->setFocus();
}

bool TfrmBaseChat::eventFilter(QObject* watched, QEvent* event)
{
    const bool onOut = watched == m_msgOut || watched == m_msgOut->viewport();
    const bool onList = watched == m_msgList || watched == m_msgList->viewport();
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_msgOut) {
            MsgOutKeyDown(key);
            // Handled keys end here: the box must not also insert the line break of a message just
            // sent, for instance.
            if (key->isAccepted())
                return true;
            const QString text = key->text();
            // Keys without text, such as the arrows, skip the question to KeyTyped and go to the
            // box.
            if (!text.isEmpty() && !text.front().isNull() && !KeyTyped(text.front()))
                return true;
        } else if (watched == m_msgList) {
            // Typing into the view goes on in the input box.
            const QString text = key->text();
            // Codes up to 31 are control characters such as Tab, Enter and Escape and stay with
            // the view. So do Ctrl combinations, which keeps Ctrl+C copying from the view.
            if (isVisible() && m_pnlInput->isVisible() && !text.isEmpty() && text.front().unicode() > 31 &&
                !(key->modifiers() & Qt::ControlModifier)) {
                m_msgOut->setFocus();
                // The focus moves even when KeyTyped refuses the character; only the insertion is
                // skipped.
                if (KeyTyped(text.front()))
                    m_msgOut->insertPlainText(text);
                return true;
            }
        }
        break;
    }
    case QEvent::KeyRelease:
        if (watched == m_msgOut)
            MsgOutKeyUp(static_cast<QKeyEvent*>(event));
        break;
    case QEvent::FocusIn:
        if (onOut || onList)
            ActivateChat();
        break;
    // A press in a box that already has the focus brings no FocusIn, so it activates the chat from
    // here.
    case QEvent::MouseButtonPress:
        if (onOut)
            ActivateChat();
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton && (onOut || onList)) {
            (onOut ? m_popOut : m_popMsgList)->popup(mouse->globalPosition().toPoint());
            // The click is used up by the menu and does not reach the box.
            return true;
        }
        if (mouse->button() == Qt::LeftButton && watched == m_msgList->viewport())
            OpenLinkAt(mouse->position().toPoint());
        break;
    }
    default:
        break;
    }
    return TfrmDockable::eventFilter(watched, event);
}

void TfrmBaseChat::OpenLinkAt(const QPoint& viewportPos)
{
    // A drag that selects text may end on a link; its release must not open it.
    if (m_msgList->textCursor().hasSelection())
        return;
    const QString anchor = m_msgList->anchorAt(viewportPos);
    if (!anchor.isEmpty())
        ChatLinks::Open(this, QUrl(anchor));
}

// Makes this the current chat, stops its flashing and moves the focus to the input box. It can be
// called repeatedly.
void TfrmBaseChat::ActivateChat()
{
    TfrmMivo* main = TfrmMivo::Instance();
    StopWinFlash();
    // For the chat that is already current the focus stays where it is, so text in the view can be
    // selected and copied.
    if (main && main->CurrentChat == this)
        return;
    if (main)
        main->CurrentChat = this;
    // A picker opened for another conversation goes; one this window just
    // opened stays (the click that opened it also activates the window).
    if (TfrmEmoticons::Instance()->Receiver() != this)
        HideEmoticonPicker();
    if (isVisible() && m_pnlInput->isVisible()) {
        m_msgList->viewport()->update();
        if (m_msgOut->isEnabled() && !m_msgOut->hasFocus())
            m_msgOut->setFocus();
    }
    StopWinFlash();
}

void TfrmBaseChat::StopWinFlash()
{
    // The flipped state is reset too, so the next flashing begins with an alert on its first tick.
    m_timWinFlash->stop();
    m_captionFlashed = false;
}

void TfrmBaseChat::changeEvent(QEvent* event)
{
    TfrmDockable::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !Docked()) {
        // When a floating window comes to the front it may still be the current chat. Clearing the
        // entry makes ActivateChat do its full work instead of returning early.
        if (TfrmMivo* main = TfrmMivo::Instance(); main && main->CurrentChat == this)
            main->CurrentChat = nullptr;
        ActivateChat();
    }
}

void TfrmBaseChat::resizeEvent(QResizeEvent* event)
{
    TfrmDockable::resizeEvent(event);
    StopWinFlash();
}

void TfrmBaseChat::paintEvent(QPaintEvent* event)
{
    TfrmDockable::paintEvent(event);
    // Tested first, as painting is frequent and there is usually no flashing to stop.
    if (m_timWinFlash->isActive())
        StopWinFlash();
}

void TfrmBaseChat::FinishDock()
{
    StopWinFlash();
}

void TfrmBaseChat::DockForm()
{
    // The base class moves the window first; the flashing and the scroll position are settled in
    // its new place. FloatForm keeps the same order.
    TfrmDockable::DockForm();
    if (m_dockClose)
        m_dockClose->show();
    FinishDock();
    ScrollToBottom();
}

void TfrmBaseChat::FloatForm()
{
    TfrmDockable::FloatForm();
    if (m_dockClose)
        m_dockClose->hide();
    FinishDock();
    ScrollToBottom();
}

void TfrmBaseChat::ToggleOnTop()
{
    const bool onTop = !(windowFlags() & Qt::WindowStaysOnTopHint);
    // Matching by the start of the name keeps several menu entries for the same setting in step.
    for (QAction* action : findChildren<QAction*>())
        if (action->objectName().startsWith(u"mnuOnTop"))
            action->setChecked(onTop);
    if (Docked())
        return;
    // Changing a window flag hides the window, so one that was visible has to be shown again; a
    // hidden one stays hidden.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown)
        show();
}

// Flips the caller's own variable, saves the preferences at once and sets the check mark of each
// action in this window whose name starts with menuName.
void TfrmBaseChat::TogglePref(TPrefController& prefs, const QString& pref, const QString& menuName, bool& value)
{
    value = !value;
    prefs.SetBool(pref, value);
    prefs.Save();
    for (QAction* action : findChildren<QAction*>())
        if (action->objectName().startsWith(menuName))
            action->setChecked(value);
}

void TfrmBaseChat::ToggleReturns(TPrefController& prefs)
{
    TogglePref(prefs, QStringLiteral("embed_returns"), QStringLiteral("mnuReturns"), EmbedReturns);
}

void TfrmBaseChat::ToggleWordwrap(TPrefController& prefs)
{
    TogglePref(prefs, QStringLiteral("wrap_input"), QStringLiteral("mnuWordwrap"), WrapInput);
    // The wrap mode is set from the value TogglePref has just flipped, so it has to come second.
    m_msgOut->setLineWrapMode(WrapInput ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

void TfrmBaseChat::Flash()
{
    // A window the user is looking at does not flash: a floating one when it is active, a docked
    // one when its tab is in front and the main window is active.
    if (isActiveWindow() && !Docked())
        return;
    if (Docked()) {
        if (TfrmMivo* main = TfrmMivo::Instance(); main && main->Tabs()->currentWidget() == TabSheet() && window()->isActiveWindow())
            return;
    }
    // Without a session the window keeps flashing. With the preference off, one alert is given and
    // the timer stays stopped.
    const bool keepFlashing = !MainSession || MainSession->Prefs().GetBool(QStringLiteral("notify_flasher"));
    if (!keepFlashing) {
        m_timWinFlash->stop();
        m_captionFlashed = !m_captionFlashed;
        QApplication::alert(window(), kFlashMs);
        return;
    }
    // While the timer runs, further messages do not restart it, so a busy chat cannot keep putting
    // off the next tick.
    if (!m_timWinFlash->isActive())
        ipc::MessageBus::Instance().Post(ipc::MessageBus::IdOf(this), WM_CHATFLASH, 0, QVariant());
}

void TfrmBaseChat::ScrollToBottom()
{
    QScrollBar* bar = m_msgList->verticalScrollBar();
    bar->setValue(bar->maximum());
    m_msgList->viewport()->update();
}

void TfrmBaseChat::HideEmoticonPicker()
{
    TfrmEmoticons* picker = TfrmEmoticons::Instance();
    if (picker->isVisible())
        picker->hide();
}

void TfrmBaseChat::ShowPickerAt(const QPoint& topLeft)
{
    TfrmEmoticons* picker = TfrmEmoticons::Instance();
    picker->move(topLeft);
    // The picker is shared between chats, so each opening names this window as the one to receive
    // the choice. ActivateChat compares the same receiver to decide whether to hide it.
    picker->SetOnSelect(this, [this](bool firstSet, int index) { InsertEmoticon(firstSet, index); });
    picker->show();
    picker->raise();
}

void TfrmBaseChat::EmoticonsButtonClick()
{
    // Before it is first shown the picker may not have its final size, so the larger of hint and
    // current size is used.
    const QSize picker = TfrmEmoticons::Instance()->sizeHint().expandedTo(TfrmEmoticons::Instance()->size());
    const QPoint cursor = QCursor::pos();
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 768;
    const int x = std::max(0, cursor.x() - picker.width());
    int y = cursor.y();
    // The picker opens to the left of the pointer and moves up if it would leave the screen: at a
    // height of 768, with a picker of 200 and the pointer at 700, 900 is too low and y becomes 768
    // - 200 - 22 = 546.
    if (y + picker.height() > screenHeight)
        y = screenHeight - picker.height() - 22;
    ShowPickerAt(QPoint(x, y));
}

void TfrmBaseChat::Emoticons1Click()
{
    const QSize picker = TfrmEmoticons::Instance()->sizeHint().expandedTo(TfrmEmoticons::Instance()->size());
    const QPoint origin = m_msgOut->mapToGlobal(QPoint(0, 0));
    const QRect caret = m_msgOut->cursorRect();
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 768;
    // A docked chat is placed by the main window's frame, since it has none of its own.
    const QWidget* frame = Docked() && TfrmMivo::Instance() ? TfrmMivo::Instance()->window() : window();
    const int x = origin.x() + caret.x() + 10;
    // Just above the frame's lower edge: a frame at 300 with a height of 400 gives 690. A picker
    // of 200 would then end at 890 on a screen of 768, so y becomes 568.
    int y = frame->height() + frame->y() - 10;
    if (y + picker.height() > screenHeight)
        y = screenHeight - picker.height();
    ShowPickerAt(QPoint(x, y));
}

void TfrmBaseChat::GetSreenButtonClick()
{
    const auto& editor = TMivoWindows::Install().MediaHooks().ShowScreenImageEditor;
    if (!editor)
        return;
    // Out of the picture first.
    QWidget* frame = window();
    frame->showMinimized();
    // Lets the minimising be processed before the capture starts; otherwise the window could still
    // be on the screen.
    QCoreApplication::processEvents();
    const QImage picture = editor();
    // A null picture inserts nothing, but the window is restored either way.
    if (!picture.isNull())
        InsertPicture(picture);
    frame->showNormal();
}

void TfrmBaseChat::InsertEmoticon(bool firstSet, int index)
{
    // The emoticon sets are prepared before the lookup. An unknown index or a missing picture
    // leaves the box unchanged.
    ConfigEmoticons();
    const TEmoticon* emoticon = FindEmoticonImage(firstSet, index);
    if (!emoticon || !emoticon->ImageList)
        return;
    const QImage picture = emoticon->ImageList->Bitmap(emoticon->ImageIndex);
    if (picture.isNull())
        return;
    const QString text = m_msgOut->toPlainText();
    // Sets the picture off from the text: hi gets a space first, while an empty box or text ending
    // in a space gets none. The test looks at the end of the whole text, not at the caret.
    if (!text.isEmpty() && !text.back().isSpace())
        m_msgOut->insertPlainText(QStringLiteral(" "));
    InsertPicture(picture);
    // The plain body carries the emoticon's code in the picture's place.
    const QString code = FindEmoticonImageCode(firstSet, index);
    QTextCursor inserted = m_msgOut->textCursor();
    // Stepping back over one character selects just the picture, which relies on the caret
    // standing right behind it. The cursor is a copy, so the selection is not seen in the box.
    if (!code.isEmpty() && inserted.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor)) {
        QTextCharFormat marked;
        marked.setProperty(EmoticonCodeProperty, code);
        // Merging adds the code to the picture's format and keeps what is already there; setting
        // the format would replace the picture's own data.
        inserted.mergeCharFormat(marked);
    }
}

void TfrmBaseChat::InsertPicture(const QImage& picture)
{
    // The picture carries the attributes of the text where it goes in: text
    // typed after it takes them from it, and so does the next message when
    // this one ends in it.
    const QTextCharFormat typing = TExRichEdit::TypingAttributes(m_msgOut->textCursor().charFormat());
    m_msgOut->InsertBitmap(picture);
    QTextCursor inserted = m_msgOut->textCursor();
    // With no attributes to pass on, the picture keeps the format it was inserted with.
    if (!typing.properties().isEmpty() && inserted.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor))
        inserted.mergeCharFormat(typing);
    // The bar followed the caret while the picture went in, still without
    // the attributes it takes only now.
    m_format->FollowSelection();
}
