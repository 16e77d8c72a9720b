/*
 * Lets the user cut a picture out of a frozen copy of the screen, draw on it, and then save it,
 * copy it to the clipboard or hand it back to the caller. Execute() grabs the screen, shows it
 * full screen and waits in a nested event loop. A mouse drag makes the selection frame, whose
 * position places the command panel; edit mode lays a drawing layer over the frame's inside.
 * Confirm, save, cancel and closing the window all end in CloseEditor(), which clears the state
 * and quits the loop. One hidden instance is reused, so each run must start from a cleared state.
 */
#include "TfrmGetSreenImage.h"

#include "RectShape.h"
#include "SafeFileWriter.h"
#include "TScreenEditLayer.h"
#include "X11Desktop.h"
#include "ZarnFileDialog.h"

#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kButtonSide = 28;
constexpr int kPanelGap = 5;
constexpr int kJpegQuality = 50;
constexpr int kDefaultFontSize = 12;
const QString kEditText = QStringLiteral("编辑图形");
const QString kLeaveEditText = QStringLiteral("取消编辑");
const QString kBmpFilter = QStringLiteral("BMP (*.bmp)");
const QString kJpegFilter = QStringLiteral("JPEG (*.jpg)");

// The index is the tool number, which SelectTool() casts to TScreenEditLayer::Tool. The button
// table in BuildPanel() and the texts in BuildPopup() follow the same order, so a change to one
// has to be made in all.
const char* const kToolEntries[] = {"mnuArrow", "mnuRect", "mnuEllipse", "mnuText"};

// A QPointer, so that Instance() builds a new editor if the old one was destroyed.
QPointer<TfrmGetSreenImage> g_instance;

QToolButton* PanelButton(QWidget* panel, const QString& name, const QString& text, const QIcon& icon, int x)
{
    auto* button = new QToolButton(panel);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(text);
    // A button without an icon, such as a drawing tool, shows its text instead.
    if (!icon.isNull()) {
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    button->setAutoRaise(true);
    button->setGeometry(x, 2, kButtonSide, kButtonSide);
    return button;
}

} // namespace

TfrmGetSreenImage* TfrmGetSreenImage::Instance()
{
    if (!g_instance)
        g_instance = new TfrmGetSreenImage;
    return g_instance;
}

bool TfrmGetSreenImage::Available()
{
    return x11desktop::Available();
}

// Builds the whole editor once and leaves it hidden. WA_OpaquePaintEvent tells Qt not to clear the
// background, which requires paintEvent() to fill each exposed area itself. The hot key is set up
// only where the screen can be grabbed.
TfrmGetSreenImage::TfrmGetSreenImage() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmGetSreenImage"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip(QStringLiteral("按住鼠标左键拖动选择截屏区域"));
    setFocusPolicy(Qt::StrongFocus);
    setWindowModality(Qt::ApplicationModal);
    m_layer = new TScreenEditLayer(this);
    m_layer->installEventFilter(this);
    BuildPanel();
    BuildPopup();
    if (Available())
        m_hotKey = std::make_unique<TScreenHotKey>([this] { HotKeyPressed(); });
}

TfrmGetSreenImage::~TfrmGetSreenImage()
{
    if (m_loop)
        m_loop->quit();
}

bool TfrmGetSreenImage::HotKeyRegistered() const
{
    return m_hotKey && m_hotKey->Registered();
}

void TfrmGetSreenImage::BuildPanel()
{
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("pnlCommands"));
    m_panel->setAutoFillBackground(true);
    m_panel->setCursor(Qt::ArrowCursor);
    QStyle* style = this->style();
    const struct
    {
        const char* name;
        QString text;
        QStyle::StandardPixmap icon;
        void (TfrmGetSreenImage::*command)();
    } commands[] = {
        {"btnSave", QStringLiteral("保存"), QStyle::SP_DialogSaveButton, &TfrmGetSreenImage::Save},
        {"btnOK", QStringLiteral("确认"), QStyle::SP_DialogApplyButton, &TfrmGetSreenImage::Confirm},
        {"btnCancel", QStringLiteral("取消"), QStyle::SP_DialogCancelButton, &TfrmGetSreenImage::Cancel},
        {"btnUndo", QStringLiteral("撤销"), QStyle::SP_ArrowBack, &TfrmGetSreenImage::UndoEdit},
        {"btnEdit", QStringLiteral("编辑图形/取消编辑"), QStyle::SP_FileDialogDetailedView,
         &TfrmGetSreenImage::ToggleEditMode},
    };
    // Buttons sit 29 pixels apart, at x = 2, 31, 60, 89 and 118.
    int x = 2;
    for (const auto& command : commands) {
        QToolButton* button =
            PanelButton(m_panel, QString::fromLatin1(command.name), command.text, style->standardIcon(command.icon), x);
        connect(button, &QToolButton::clicked, this, command.command);
        x += kButtonSide + 1;
    }

    // The drawing tools, shown in edit mode.
    m_tools = new QWidget(m_panel);
    m_tools->setObjectName(QStringLiteral("pnlTools"));
    // Starts where the narrow panel ends, so the tools come into view only when SetPanelWidth()
    // widens the panel.
    m_tools->setGeometry(PanelWidth, 0, PanelEditExtra, PanelHeight);
    const struct
    {
        const char* name;
        QString glyph;
        QString hint;
    } tools[] = {
        {"btnArrow", QStringLiteral("↗"), QStringLiteral("箭头")},
        {"btnRect", QStringLiteral("□"), QStringLiteral("矩形")},
        {"btnEllipse", QStringLiteral("○"), QStringLiteral("椭圆")},
        {"btnText", QStringLiteral("A"), QStringLiteral("文字")},
    };
    x = 0;
    for (int i = 0; i < 4; ++i) {
        QToolButton* button = PanelButton(m_tools, QString::fromLatin1(tools[i].name), tools[i].glyph, {}, x);
        button->setToolTip(tools[i].hint);
        button->setCheckable(true);
        // Auto-exclusive works among checkable buttons of one parent, so exactly one drawing tool
        // stays pressed and the command buttons on the outer panel are unaffected.
        button->setAutoExclusive(true);
        connect(button, &QToolButton::clicked, this, [this, i] { SelectTool(i); });
        m_toolButtons[i] = button;
        x += kButtonSide + 1;
    }
    m_toolButtons[0]->setChecked(true);
    // x is 116 after four buttons, so the swatch lands at 118 and the size list at 144, taking the
    // rest of the width up to a margin of 2.
    m_swatch = PanelButton(m_tools, QStringLiteral("btnColor"), QString(), {}, x + 2);
    m_swatch->setFixedSize(22, 22);
    m_swatch->move(x + 2, 5);
    m_swatch->setAutoRaise(false);
    connect(m_swatch, &QToolButton::clicked, this, [this] { ChooseColour(); });
    m_fontSize = new QComboBox(m_tools);
    m_fontSize->setObjectName(QStringLiteral("cboFontSize"));
    for (int size = 8; size <= 20; ++size)
        m_fontSize->addItem(QString::number(size));
    // Chosen before the signal is connected, so filling the list does not yet set a font size on
    // the layer.
    m_fontSize->setCurrentText(QString::number(kDefaultFontSize));
    m_fontSize->setGeometry(x + 28, 5, PanelEditExtra - x - 30, 22);
    connect(m_fontSize, &QComboBox::currentTextChanged, this, [this](const QString& text) { SetFontSizeText(text); });
    SetPanelWidth(false);
    m_panel->hide();
}

void TfrmGetSreenImage::BuildPopup()
{
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("popMenu"));
    // The object names are more than labels: ShowPopup() and SelectTool() find their entries by
    // them.
    const auto item = [this](const char* name, const QString& text, auto command) {
        QAction* action = m_popup->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, command);
        return action;
    };
    item("mnuSave", QStringLiteral("保存"), [this] { Save(); });
    item("mnuOK", QStringLiteral("确认"), [this] { Confirm(); });
    item("mnuCancel", QStringLiteral("取消"), [this] { Cancel(); });
    item("mnuUndo", QStringLiteral("撤销"), [this] { UndoEdit(); });
    item("mnuEdit", kEditText, [this] { ToggleEditMode(); });
    m_popup->addSeparator();
    auto* group = new QActionGroup(m_popup);
    group->setExclusive(true);
    const QString texts[] = {QStringLiteral("箭头"), QStringLiteral("矩形"), QStringLiteral("椭圆"), QStringLiteral("文字")};
    // These four are the only checkable entries, and the code elsewhere uses isCheckable() to tell
    // the tools from the commands.
    for (int i = 0; i < 4; ++i) {
        QAction* action = item(kToolEntries[i], texts[i], [this, i] { SelectTool(i); });
        action->setCheckable(true);
        action->setChecked(i == 0);
        group->addAction(action);
    }
}

void TfrmGetSreenImage::SetPanelWidth(bool editMode)
{
    m_panel->resize(PanelWidth + (editMode ? PanelEditExtra : 0), PanelHeight);
    m_tools->setVisible(editMode);
}

// Blocks until the editor closes and returns the picture. It returns a null image at once if the
// editor is already in use or the screen cannot be grabbed, and also after a cancel, a save or a
// run in clipboard mode.
QImage TfrmGetSreenImage::Execute(bool clipboardMode)
{
    if (isVisible() || m_loop || !Available())
        return {};
    m_result = QImage();
    m_clipboardMode = clipboardMode;
    ShowFrozen();
    // ShowFrozen() leaves the window hidden when the grab fails. Entering the loop then would
    // hang, with no window left to end it.
    if (!isVisible())
        return {};
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    // Moves the picture out and leaves m_result empty, so the hidden instance does not keep a
    // large image.
    return std::exchange(m_result, QImage());
}

void TfrmGetSreenImage::ShowFrozen()
{
    m_layer->hide();
    QScreen* screen = QGuiApplication::primaryScreen();
    // Grabbed before the window is shown, so the editor itself is not in the picture.
    m_screen = x11desktop::GrabScreen().convertToFormat(QImage::Format_RGB888);
    if (m_screen.isNull() || !screen)
        return;
    m_selectionExists = false;
    m_selecting = false;
    SetPanelWidth(false);
    m_panel->hide();
    // Makes the first paintEvent() of this run send ScreenShown, once.
    m_announce = true;
    setGeometry(screen->geometry());
    showFullScreen();
    raise();
    activateWindow();
    setFocus();
}

// Draws only the exposed part of the frozen screen, reading the image at the same coordinates as
// the window; the selection code relies on the two matching. The dotted drag frame and the resize
// frame go on top.
void TfrmGetSreenImage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect().topLeft(), m_screen, event->rect());
    if (m_selecting) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(m_start, m_current).normalized());
    }
    if (m_shape) {
        const QRect resizing = m_shape->ResizingRect();
        if (!resizing.isNull()) {
            // XOR with white inverts what lies beneath, so the frame shows on light and dark
            // areas: a pixel 204060 becomes DFBF9F.
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.setPen(QPen(Qt::white, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(resizing);
        }
    }
    painter.end();
    if (m_announce) {
        m_announce = false;
        // Queued, so that it runs after this paint event has finished.
        QMetaObject::invokeMethod(this, &TfrmGetSreenImage::ScreenShown, Qt::QueuedConnection);
    }
}

// A left press starts a new selection, but not while the frame is locked in edit mode, where a new
// one would pull the frame away from under the drawing layer.
void TfrmGetSreenImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || (m_shape && m_shape->Locked()))
        return;
    m_selecting = true;
    m_start = m_current = event->position().toPoint();
    update();
}

void TfrmGetSreenImage::mouseMoveEvent(QMouseEvent* event)
{
    // A handle being dragged hides itself: the editor holds the mouse.
    if (m_shape && !m_shape->ResizingRect().isNull()) {
        m_shape->ResizeTo(event->globalPosition().toPoint());
        return;
    }
    if (!m_selecting)
        return;
    m_current = event->position().toPoint();
    update();
}

void TfrmGetSreenImage::mouseReleaseEvent(QMouseEvent* event)
{
    // A resize in progress takes every button release. Only the left button ends it, so a right
    // click during the drag does not cancel the editor.
    if (m_shape && !m_shape->ResizingRect().isNull()) {
        if (event->button() == Qt::LeftButton)
            m_shape->EndResize();
        return;
    }
    if (event->button() == Qt::RightButton) {
        Cancel();
        return;
    }
    if (!m_selecting || event->button() != Qt::LeftButton)
        return;
    m_selecting = false;
    m_current = event->position().toPoint();
    update();
    MakeSelection(TScreenEditLayer::Span(m_start, m_current));
}

// Creates the frame on the first selection and moves the same one for later ones. The event filter
// brings its context menu here, and Changed makes the panel follow a move or resize.
void TfrmGetSreenImage::MakeSelection(const QRect& area)
{
    if (!m_shape) {
        m_shape = new RectShape(this);
        m_shape->installEventFilter(this);
        connect(m_shape, &RectShape::Changed, this, [this] { PlacePanel(); });
    }
    m_shape->SetBounds(area);
    m_shape->show();
    m_shape->raise();
    m_shape->PlaceHandles();
    m_selectionExists = true;
    PlacePanel();
}

// Puts the panel 5 pixels below the frame if it fits there, else 5 pixels above, else hides it.
// For a frame with top 100 and height 200 it goes to y = 305, provided 305 and 305 + PanelHeight
// are on the screen; otherwise it goes to 95 - PanelHeight. With the panel hidden, the frame's
// context menu still offers the commands.
void TfrmGetSreenImage::PlacePanel()
{
    if (!m_shape) {
        m_panel->hide();
        return;
    }
    const QRect frame = m_shape->geometry();
    const QRect screen = m_screen.rect();
    const int left = frame.x();
    const int top = frame.y();
    const int bottom = frame.y() + frame.height();
    const int height = PanelHeight + kPanelGap;
    if (screen.contains(left, bottom + kPanelGap) && screen.contains(left, bottom + height))
        m_panel->move(left, bottom + kPanelGap);
    else if (screen.contains(left, top - height) && screen.contains(left, top - kPanelGap))
        m_panel->move(left, top - height);
    else {
        m_panel->hide();
        return;
    }
    m_panel->show();
    m_panel->raise();
}

void TfrmGetSreenImage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Catches context menus of the frame and the drawing layer. The layer is visible only in edit
// mode, so the watched object also tells ShowPopup() which state to show. Returning true keeps the
// event from going further.
bool TfrmGetSreenImage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu && (watched == m_shape || watched == m_layer)) {
        ShowPopup(static_cast<QContextMenuEvent*>(event)->globalPos(), watched == m_layer);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmGetSreenImage::ShowPopup(const QPoint& global, bool overLayer)
{
    const auto actions = m_popup->actions();
    for (QAction* action : actions) {
        if (action->objectName() == QLatin1String("mnuEdit"))
            action->setText(overLayer ? kLeaveEditText : kEditText);
        else if (action->isCheckable())
            action->setEnabled(overLayer);
    }
    // popup() returns at once, so the frame's event is over before a chosen command can delete the
    // frame in CloseEditor().
    m_popup->popup(global);
}

// Called from the tool buttons and from the menu, it brings both in line. setChecked() emits
// neither clicked nor triggered, so this does not call itself again.
void TfrmGetSreenImage::SelectTool(int tool)
{
    if (tool < 0 || tool > 3)
        return;
    m_layer->SetTool(TScreenEditLayer::Tool(tool));
    m_toolButtons[tool]->setChecked(true);
    const auto actions = m_popup->actions();
    for (QAction* action : actions)
        if (action->isCheckable())
            action->setChecked(action->objectName() == QLatin1String(kToolEntries[tool]));
}

// Needs a selection, as the drawing layer takes its size from the frame.
void TfrmGetSreenImage::ToggleEditMode()
{
    if (!m_shape)
        return;
    if (m_editMode)
        LeaveEditMode();
    else
        EnterEditMode();
    // Either way the swatch, the layer's font colour and the size list
    // start from the pen colour and 12 points.
    m_swatchColor = m_layer->PenColor();
    m_swatch->setStyleSheet(QStringLiteral("background-color: %1").arg(m_swatchColor.name()));
    // If this changes the selected entry, the signal passes the size on to the layer through
    // SetFontSizeText().
    m_fontSize->setCurrentText(QString::number(kDefaultFontSize));
}

void TfrmGetSreenImage::EnterEditMode()
{
    m_editMode = true;
    SetPanelWidth(true);
    // One pixel in on each side, so the frame's border stays visible around the layer: a frame at
    // 100,100 of 200 x 150 gives a layer at 101,101 of 198 x 148.
    const QRect inside = m_shape->geometry().adjusted(1, 1, -1, -1);
    m_layer->setGeometry(inside);
    // The layer works on a copy, so m_screen keeps the untouched pixels.
    m_layer->Begin(m_screen.copy(inside));
    m_layer->SetPenColor(Qt::red);
    m_layer->SetFontSize(kDefaultFontSize);
    m_layer->show();
    m_layer->raise();
    // Locking also makes mousePressEvent() refuse a new selection until edit mode ends.
    m_shape->SetLocked(true);
    m_shape->PlaceHandles();
    m_panel->raise();
}

// Gives up the drawing: from here on Picture() cuts from m_screen again, which the layer never
// changed.
void TfrmGetSreenImage::LeaveEditMode()
{
    m_editMode = false;
    SetPanelWidth(false);
    m_layer->End();
    if (m_shape)
        m_shape->SetLocked(false);
}

// Text that is not a number falls back to 12 points.
void TfrmGetSreenImage::SetFontSizeText(const QString& text)
{
    bool ok = false;
    const int size = text.toInt(&ok);
    m_layer->SetFontSize(ok ? size : kDefaultFontSize);
}

void TfrmGetSreenImage::ChooseColour()
{
    const QColor colour = QColorDialog::getColor(m_swatchColor, this);
    // An invalid colour means the dialog was cancelled, and the old colour stays.
    if (!colour.isValid())
        return;
    m_swatchColor = colour;
    m_swatch->setStyleSheet(QStringLiteral("background-color: %1").arg(colour.name()));
    m_layer->SetPenColor(colour);
}

void TfrmGetSreenImage::UndoEdit()
{
    // After a successful undo the layer gets the swatch's colour again, so the pen matches what
    // the panel shows.
    if (m_editMode && m_layer->Undo())
        m_layer->SetPenColor(m_swatchColor);
}

// The drawn picture in edit mode, otherwise the selected part of the frozen screen, or a null
// image when nothing is selected. It has to be read before CloseEditor(), which frees both
// sources.
QImage TfrmGetSreenImage::Picture() const
{
    if (m_editMode)
        return m_layer->Picture();
    return m_shape ? m_screen.copy(m_shape->geometry()) : QImage();
}

void TfrmGetSreenImage::Confirm()
{
    const QImage picture = Picture();
    // Clipboard mode is the hot key's. Without a selection the clipboard is left as it was; in the
    // other mode the null image goes back to the caller.
    if (m_clipboardMode) {
        if (!picture.isNull())
            QGuiApplication::clipboard()->setImage(picture);
    } else {
        m_result = picture;
    }
    CloseEditor();
}

void TfrmGetSreenImage::Cancel()
{
    m_result = QImage();
    CloseEditor();
}

// Without a selection, or when the file dialog is cancelled, the editor stays open as it was. Once
// a name is chosen the editor closes whether or not writing succeeds; a failure goes to the log.
void TfrmGetSreenImage::Save()
{
    const QImage picture = Picture();
    if (picture.isNull())
        return;
    QString filter = kBmpFilter;
    QString name = ZarnFileDialog::SaveFileName(this, QStringLiteral("保存"), QString(),
                                                kBmpFilter + QStringLiteral(";;") + kJpegFilter, &filter);
    if (name.isEmpty())
        return;
    // A name that ends in neither extension takes the chosen type's, so the
    // picture is written rather than silently dropped.
    const bool jpegChosen = filter == kJpegFilter;
    const QString lower = name.toLower();
    // The name's extension wins over the chosen filter: "shot.JPG" is written as JPEG even under
    // the BMP filter. "shot" with the JPEG filter becomes "shot.jpg", and "shot.png" with the BMP
    // filter becomes "shot.png.bmp".
    bool jpeg = lower.endsWith(QLatin1String("jpg"));
    if (!jpeg && !lower.endsWith(QLatin1String("bmp"))) {
        name += jpegChosen ? QStringLiteral(".jpg") : QStringLiteral(".bmp");
        jpeg = jpegChosen;
    }
    // Encoded in memory first, so an encoding error leaves an existing file of that name
    // untouched.
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, jpeg ? "jpeg" : "bmp");
    if (jpeg)
        writer.setQuality(kJpegQuality);
    QString error;
    if (!writer.write(picture))
        qWarning("screen image: %s not written: %s", qPrintable(name), qPrintable(writer.errorString()));
    else if (!SafeFileWriter::WriteAll(name, encoded.data(), &error))
        qWarning("screen image: %s not written: %s", qPrintable(name), qPrintable(error));
    // The picture went to the file, so Execute() returns a null image, as after a cancel.
    m_result = QImage();
    CloseEditor();
}

// The common end of every run. Edit mode is left first, because that still uses the frame deleted
// below. The big screen image is released, as the instance lives on hidden, and quitting the loop
// lets Execute() return. m_result is not touched; the callers set it beforehand.
void TfrmGetSreenImage::CloseEditor()
{
    if (m_editMode)
        LeaveEditMode();
    m_panel->hide();
    m_layer->End();
    delete m_shape;
    m_shape = nullptr;
    m_selecting = false;
    m_selectionExists = false;
    m_screen = QImage();
    hide();
    if (m_loop)
        m_loop->quit();
}

void TfrmGetSreenImage::closeEvent(QCloseEvent* event)
{
    // The window is hidden, never destroyed, when it closes.
    event->ignore();
    Cancel();
}

void TfrmGetSreenImage::HotKeyPressed()
{
    // Not from inside the native event: the editor runs its own loop.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible() && !m_loop)
            Execute(true);
    });
}

// Leaves picture unchanged if the screen cannot be grabbed or the editor is already open.
// Otherwise picture is overwritten, with a null image if the user cancels or saves to a file.
void ShowScreenImageEditor(QImage& picture)
{
    if (!TfrmGetSreenImage::Available())
        return;
    TfrmGetSreenImage* editor = TfrmGetSreenImage::Instance();
    if (editor->isVisible())
        return;
    picture = editor->Execute(false);
}
