/*
 * Shows the raw XML traffic of a session in a console and lets the user send XML or type slash
 * commands. Data callbacks arrive in DataEvent, which trims the log and appends a coloured line;
 * the input box goes through SendInput, which either runs a command or checks the text and writes
 * it to the stream. One global pointer names the current console, and the free functions at the
 * end open, dock, float, close and write to it. The console unregisters its listeners from the
 * session when destroyed, so it must be destroyed before the session.
 */
#include "TfrmDebug.h"

#include "IMConstants.h"
#include "IMRoutines.h"
#include "TExRichEdit.h"
#include "TJabberSession.h"
#include "TMivoController.h"
#include "TSignal.h"
#include "TSignalDispatcher.h"
#include "TXMLStream.h"
#include "TfrmMivo.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// A QPointer turns null by itself when the window is deleted, so Instance does not return a
// dangling pointer.
QPointer<TfrmDebug> g_console;
const QString kOwner = QStringLiteral("TfrmDebug");
const QString kRule = QStringLiteral("-----------------------------------");

// The input box's text as a rich editor hands it over: paragraphs end in
// a carriage return and there are no line feeds.
QString InputText(const QTextEdit& edit)
{
    QString text = edit.toPlainText();
    // Line feeds and U+2028 line separators both become vertical tabs, so the helper gets a single
    // kind of break.
    text.replace(u'\n', u'\v').replace(QChar(0x2028), u'\v');
    return GetRichEditPlainText(text);
}

} // namespace

const QColor TfrmDebug::SentColor(0, 0, 255);
const QColor TfrmDebug::RecvColor(0, 128, 0);
const QColor TfrmDebug::MsgColor(255, 0, 0);

// Builds the widgets before it registers with the session, since the callbacks write to the log
// and the label.
TfrmDebug::TfrmDebug(TJabberSession& session, QWidget* parent) : TfrmDockable(parent), m_session(session)
{
    setObjectName(QStringLiteral("TfrmDebug"));
    setWindowTitle(QStringLiteral("调试器"));
    // Closing the window also frees it, so there is no hidden console to come back to: the next
    // ShowDebugConsole builds a new, empty one.
    setAttribute(Qt::WA_DeleteOnClose);
    g_console = this;

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Current JID:"), this));
    m_lblJID = new QLabel(this);
    m_lblJID->setObjectName(QStringLiteral("lblJID"));
    // A QLabel has no clicked signal, so mouse presses on it are caught in eventFilter, which
    // opens the menu.
    m_lblJID->installEventFilter(this);
    top->addWidget(m_lblJID, 1);
    m_btnClose = new QPushButton(QStringLiteral("X"), this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setFixedWidth(24);
    m_btnClose->hide();
    top->addWidget(m_btnClose);
    connect(m_btnClose, &QPushButton::clicked, this, &QWidget::close);

    auto* split = new QSplitter(Qt::Vertical, this);
    m_msgDebug = new QTextEdit(split);
    m_msgDebug->setObjectName(QStringLiteral("MsgDebug"));
    m_msgDebug->setReadOnly(true);
    // The log is only appended to and trimmed, and an undo history would keep the removed text in
    // memory.
    m_msgDebug->setUndoRedoEnabled(false);
    m_msgDebug->setLineWrapMode(QTextEdit::WidgetWidth);
    m_memoSend = new TExRichEdit(split);
    m_memoSend->setObjectName(QStringLiteral("MemoSend"));
    m_memoSend->setAcceptRichText(false);
    m_memoSend->setContextMenuPolicy(Qt::CustomContextMenu);
    m_memoSend->installEventFilter(this);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    // Adds a menu entry and, if it has a key, also adds the action to the console itself. That
    // makes the shortcut work while the focus is anywhere inside the console and the menu is
    // closed.
    auto add = [this](const char* name, const QString& caption, const QKeySequence& key, auto slot) {
        QAction* action = m_popup->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            action->setShortcut(key);
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(action);
        }
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add("Clear1", QStringLiteral("清除"), QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { m_msgDebug->clear(); });
    add("SendXML1", QStringLiteral("发送 XML"), {}, [this] { SendInput(); });
    add("Find1", QStringLiteral("查找"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F), [this] { OpenFind(); });
    // The lambda reads m_wordWrap when it runs, long after the assignment. Qt has already switched
    // the check mark by then, so isChecked gives the new state.
    m_wordWrap = add("WordWrap1", QStringLiteral("自动换行"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W), [this] {
        m_msgDebug->setLineWrapMode(m_wordWrap->isChecked() ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    });
    m_wordWrap->setCheckable(true);
    m_wordWrap->setChecked(true);
    m_popup->addSeparator();
    // Each template is cut in two where the id belongs, and PutTemplate puts a fresh id between
    // the halves.
    add("popMsg", QStringLiteral("Message"), {},
        [this] { PutTemplate(QStringLiteral("<message to=\"\" id=\""), QStringLiteral("\"><body></body></message>")); });
    add("popIQGet", QStringLiteral("IQ Get"), {}, [this] {
        PutTemplate(QStringLiteral("<iq type=\"get\" to=\"\" id=\""), QStringLiteral("\"><query xmlns=\"\"></query></iq>"));
    });
    add("popIQSet", QStringLiteral("IQ Set"), {}, [this] {
        PutTemplate(QStringLiteral("<iq type=\"set\" to=\"\" id=\""), QStringLiteral("\"><query xmlns=\"\"></query></iq>"));
    });
    add("popPres", QStringLiteral("Presence"), {}, [this] { PutTemplate(QStringLiteral("<presence to=\"\" id=\""), QStringLiteral("\"/>")); });
    connect(m_memoSend, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popup->popup(m_memoSend->mapToGlobal(at)); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    resize(480, 400);

    // The ids returned here are kept because the destructor needs them to unregister.
    m_dataListener = m_session.RegisterDataCallback(
        [this](const QString& event, int, const QString& text) { DataEvent(event, text); });
    m_sessionListener =
        m_session.RegisterCallback(IMConst::SessionEvent, [this](const QString& event, TXMLTag*) { SessionEvent(event); });
    // The owner name is what /dispdump prints beside each listener, so the console's own two can
    // be recognized there.
    m_session.Dispatcher().SetOwner(m_dataListener, kOwner);
    m_session.Dispatcher().SetOwner(m_sessionListener, kOwner);
    OnDockEndChange = [this] { m_btnClose->setVisible(Docked()); };
    ShowJID();
    FinishCreate();
}

TfrmDebug::~TfrmDebug()
{
    // Both listeners go, so that no event reaches a closed console.
    m_session.UnRegisterCallback(m_dataListener);
    m_session.UnRegisterCallback(m_sessionListener);
    // Cleared only if it still points here, so that destroying one console does not forget another
    // that was created after it.
    if (g_console == this)
        g_console = nullptr;
}

TfrmDebug* TfrmDebug::Instance()
{
    return g_console.data();
}

void TfrmDebug::DockForm()
{
    // The base class goes first, because Docked() has to report the new state when the close
    // button is updated. The button shows only while docked.
    TfrmDockable::DockForm();
    m_btnClose->setVisible(Docked());
}

void TfrmDebug::FloatForm()
{
    TfrmDockable::FloatForm();
    m_btnClose->setVisible(Docked());
}

void TfrmDebug::ShowJID()
{
    if (m_session.LoggedIn())
        m_lblJID->setText(m_session.Username() + u'@' + m_session.Server() + u'/' + m_session.Resource());
    else
        m_lblJID->setText(QStringLiteral("(Disconnected)"));
}

void TfrmDebug::SessionEvent(const QString& event)
{
    // Logging in and disconnecting are the two events after which the label is rebuilt; other
    // session events are ignored.
    if (event == IMConst::EvAuthenticated || event == IMConst::EvDisconnected)
        ShowJID();
}

// Counts paragraphs of the document and not wrapped rows on the screen. An empty console gives 0,
// and a text with one line break inside counts as 2.
int TfrmDebug::LineCount() const
{
    // Every line ends with a line break, so the last block is always empty.
    return m_msgDebug->document()->blockCount() - 1;
}

void TfrmDebug::TrimLines()
{
    // Makes room for the line about to be added: a log that holds exactly MaxLines lines has a
    // surplus of 1 and is cut to MaxLines - 1. A text with several lines can still pass the limit
    // until the next trim.
    const int surplus = LineCount() - (MaxLines - 1);
    if (surplus <= 0)
        return;
    QTextCursor cursor(m_msgDebug->document());
    cursor.movePosition(QTextCursor::Start);
    // Moving by whole blocks with the anchor kept selects the oldest lines together with their
    // breaks, so no empty line is left at the top.
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, surplus);
    cursor.removeSelectedText();
}

// Appends one coloured entry through a cursor of its own, so a selection the user has made is not
// replaced. The view follows only if its end was already in sight.
void TfrmDebug::AddLine(const QString& text, const QColor& color)
{
    const QScrollBar* bar = m_msgDebug->verticalScrollBar();
    // Qt's maximum leaves the page out; the page counts in the whole range.
    const int page = bar->pageStep();
    const int maximum = bar->maximum() + page;
    // Has to be worked out before the insertion, which changes the range. With a page of 100 and a
    // Qt maximum of 300 the whole range is 400: value 298 gives 100 + 298 + 2 = 400 and follows,
    // 297 gives 399 and stays. A page of at least 80 percent of the range also counts as being at
    // the end.
    const bool endInView = page + bar->value() + 2 >= maximum || bar->maximum() == 0 ||
                           page >= int((maximum - bar->minimum()) * 0.8);
    QTextCursor cursor(m_msgDebug->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(color);
    QString line = text;
    // Pairs are replaced before single carriage returns; the other way round, each pair would turn
    // into two line breaks.
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    cursor.insertText(line + u'\n', format);
    if (endInView)
        m_msgDebug->verticalScrollBar()->setValue(m_msgDebug->verticalScrollBar()->maximum());
}

void TfrmDebug::DataEvent(const QString& event, const QString& text)
{
    // Nothing is recorded while the console is hidden, for instance when another tab is in front,
    // so that traffic does not appear later.
    if (!isVisible())
        return;
    // Blank text is sent on XMPP streams to keep the connection alive and would only fill the log.
    // Blank text that is received is still shown.
    if (event == IMConst::EvDataSend && text.trimmed().isEmpty())
        return;
    // This is the one place that trims; lines from commands and DebugConsoleMsg stay until the
    // next traffic arrives.
    TrimLines();
    if (event == IMConst::EvDataSend)
        AddLine(QStringLiteral("SENT: ") + text, SentColor);
    else
        AddLine(QStringLiteral("RECV: ") + text, RecvColor);
}

void TfrmDebug::PutTemplate(const QString& before, const QString& after)
{
    // Replaces whatever stood in the input box.
    m_memoSend->setPlainText(before + m_session.GenerateID() + after);
}

// Text that starts with a slash is a console command and is not sent to the server. Refusals are
// reported in the log, and the input stays in the box in every case, so it can be corrected or
// sent again.
void TfrmDebug::SendInput()
{
    const QString text = InputText(*m_memoSend);
    if (text.isEmpty())
        return;
    if (text.startsWith(u'/')) {
        Command(text);
        return;
    }
    TXMLStream* stream = m_session.Stream();
    if (!stream) {
        AddLine(QStringLiteral("Not sent: the session is not connected"), MsgColor);
        return;
    }
    // An unclosed element would swallow every later stanza of the live stream.
    if (!TMivoController::IsWholeElements(text)) {
        AddLine(QStringLiteral("Not sent: the text is not one or more whole XML elements within the size limit"), MsgColor);
        return;
    }
    // The text goes out as typed, with nothing added, so ids and addresses have to be in it
    // already.
    stream->Send(text);
}

// Writes the answers to the log in the message colour. An unknown command gives no output.
void TfrmDebug::Command(const QString& text)
{
    const QString command = text.trimmed();
    if (command == u"/help") {
        for (const char* line : {"/dispcount", "/dispdump", "/args"})
            AddLine(QString::fromLatin1(line), MsgColor);
    } else if (command == u"/args") {
        // A list set in m_arguments takes the place of the arguments of the running process.
        const QStringList arguments = m_arguments.isEmpty() ? QCoreApplication::arguments() : m_arguments;
        bool hidden = false;
        for (const QString& argument : arguments) {
            // A password given on the command line stays off the screen.
            AddLine(hidden ? QStringLiteral("***") : argument, MsgColor);
            // The flag set by one argument applies to the next: "-p" followed by "abc" prints "-p"
            // and then "***".
            hidden = argument == u"-p" || argument == u"--password";
        }
    } else if (command == u"/dispcount") {
        AddLine(QStringLiteral("Dispatcher listener count: %1").arg(m_session.Dispatcher().TotalCount()), MsgColor);
    } else if (command == u"/dispdump") {
        const TSignalDispatcher& dispatcher = m_session.Dispatcher();
        // Prints one section per signal: its name and kind, a rule, a line for each listener and
        // an empty line at the end.
        for (int i = 0; i < dispatcher.SignalCount(); ++i) {
            const TSignal& signal = dispatcher.SignalAt(i);
            AddLine(QStringLiteral("SIGNAL: %1 of class: %2").arg(dispatcher.SignalName(i), signal.KindName()), MsgColor);
            AddLine(kRule, MsgColor);
            for (int j = 0; j < signal.Count(); ++j) {
                const TSignalListener& listener = signal.ListenerAt(j);
                // Key and owner are filled in by one arg call, so a percent marker that happens to
                // be in the key is not replaced by the owner.
                AddLine(QStringLiteral("LID: %1, %2, %3").arg(listener.Id()).arg(signal.KeyAt(j), listener.Owner()), MsgColor);
            }
            AddLine(QString(), MsgColor);
        }
    }
}

// The current selection marks the last hit. Without one the search begins at the top; with one it
// goes on behind it, so repeated calls walk through the hits. The match ignores case, which is
// Qt's default.
bool TfrmDebug::FindText(const QString& text)
{
    if (text.isEmpty())
        return false;
    QTextCursor from = m_msgDebug->textCursor();
    const bool fromStart = !from.hasSelection();
    if (fromStart)
        from.movePosition(QTextCursor::Start);
    QTextCursor hit = m_msgDebug->document()->find(text, from.selectionEnd());
    if (hit.isNull()) {
        // The beep says that the end was reached. After a search from the top that is final;
        // otherwise the selection is dropped and the search starts again at 0. With hits at 3 and
        // 9, the third call beeps and returns to 3.
        QApplication::beep();
        if (fromStart)
            return false;
        m_msgDebug->setTextCursor(QTextCursor(m_msgDebug->document()));
        hit = m_msgDebug->document()->find(text, 0);
        if (hit.isNull())
            return false;
    }
    m_msgDebug->setTextCursor(hit);
    m_msgDebug->setFocus();
    return true;
}

void TfrmDebug::OpenFind()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("查找"), QStringLiteral("查找内容:"), QLineEdit::Normal, QString(), &ok);
    // Cancelling leaves the log and its selection alone; an empty text is turned away by FindText.
    if (ok)
        FindText(text);
}

// Handles the label's mouse press and the special keys of the input box. Returning true keeps the
// event from the widget, so Ctrl+Enter does not also insert a line break, while plain Enter
// reaches the editor as usual.
bool TfrmDebug::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_lblJID && event->type() == QEvent::MouseButtonPress) {
        m_popup->popup(QCursor::pos());
        return true;
    }
    if (watched == m_memoSend && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            SendInput();
            return true;
        }
        // Qt reports Shift+Tab as Key_Backtab, so both keys are accepted here and the step below
        // treats either form as going backwards.
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && (key->modifiers() & Qt::ControlModifier) && Docked()) {
            if (TfrmMivo* main = TfrmMivo::Instance()) {
                QTabWidget* tabs = main->Tabs();
                const int step = (key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier)) ? -1 : 1;
                // Adding the count keeps the sum from going negative. With three tabs, one step
                // back from 0 gives (0 - 1 + 3) % 3 = 2, and one step forward from 2 gives 6 % 3 =
                // 0.
                tabs->setCurrentIndex((tabs->currentIndex() + step + tabs->count()) % tabs->count());
            }
            return true;
        }
    }
    return TfrmDockable::eventFilter(watched, event);
}

// Creates the console if there is none, shows it if it is hidden or docked, and otherwise raises
// the floating window.
void ShowDebugConsole()
{
    TfrmDebug* console = TfrmDebug::Instance();
    if (!console) {
        // Without a session there is no traffic to show: say so rather than
        // leave the command unanswered.
        if (!MainSession) {
            ZarnMessageBox::Show(TfrmMivo::Instance(), kDebugWithoutSession, QStringLiteral("调试器"),
                                 ZarnMessageBox::Icon::Information);
            return;
        }
        console = new TfrmDebug(*MainSession);
    }
    // A docked console goes this way even when visible, since its tab has to be made the current
    // one; raise alone would not do that.
    if (!console->isVisible() || console->Docked()) {
        ShowDockable(console);
        if (console->Docked())
            if (TfrmMivo* main = TfrmMivo::Instance())
                main->Tabs()->setCurrentWidget(console->TabSheet());
    } else {
        console->raise();
    }
}

// Does nothing without a console or when it is already docked; it does not create one.
void DockDebugConsole()
{
    if (TfrmDebug* console = TfrmDebug::Instance(); console && !console->Docked())
        console->DockForm();
}

void FloatDebugConsole()
{
    if (TfrmDebug* console = TfrmDebug::Instance(); console && console->Docked())
        console->FloatForm();
}

void CloseDebugConsole()
{
    // Freed now, not later: its listeners must leave while the session lives.
    if (TfrmDebug* console = TfrmDebug::Instance()) {
        console->close();
        // With WA_DeleteOnClose, close() only queues the deletion. Qt drops that queued event when
        // the object is destroyed here, so it is not freed twice.
        delete console;
    }
}

// The text is dropped when there is no console or it is hidden, so callers cannot count on it
// being kept.
void DebugConsoleMsg(const QString& text)
{
    TfrmDebug* console = TfrmDebug::Instance();
    if (console && console->isVisible())
        console->AddLine(text, TfrmDebug::MsgColor);
}
