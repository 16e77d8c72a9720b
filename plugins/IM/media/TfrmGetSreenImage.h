#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <memory>

class QComboBox;
class QEventLoop;
class QMenu;
class QToolButton;
class RectShape;
class TScreenEditLayer;
class TScreenHotKey;

// The screen image editor ("截屏"): freezes the screen, lets the user frame
// a region, annotate it and hand it to the chat input, to the clipboard
// (the hot key Ctrl+Alt+S) or to a BMP or JPEG file. One window in the
// process, hidden and reused after each use; it needs X11.
class TfrmGetSreenImage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PanelWidth = 146;
    static constexpr int PanelEditExtra = 190;
    static constexpr int PanelHeight = 33;

    // The one editor, made on first use (the messaging host frame makes it
    // at start, which registers the hot key).
    static TfrmGetSreenImage* Instance();
    // Whether the editor can run here (X11).
    static bool Available();
    ~TfrmGetSreenImage() override;

    // Runs the editor modally; the picture to hand back, or a null image.
    // The clipboard mode puts the picture on the clipboard instead.
    QImage Execute(bool clipboardMode);
    bool ClipboardMode() const { return m_clipboardMode; }
    bool HotKeyRegistered() const;

    // The parts tests and the chat reach.
    RectShape* Shape() const { return m_shape; }
    TScreenEditLayer* EditLayer() const { return m_layer; }
    QWidget* Panel() const { return m_panel; }
    QMenu* PopupMenu() const { return m_popup; }
    bool EditMode() const { return m_editMode; }
    const QImage& FrozenScreen() const { return m_screen; }
    QColor SwatchColor() const { return m_swatchColor; }

    // The commands.
    void Confirm();
    void Cancel();
    void Save();
    void UndoEdit();
    void ToggleEditMode();
    void SelectTool(int tool);
    void SetFontSizeText(const QString& text);
    // Places the command panel below the frame, else above it, else hides it.
    void PlacePanel();

signals:
    // The frozen screen has been drawn for the first time after showing.
    void ScreenShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfrmGetSreenImage();
    void BuildPanel();
    void BuildPopup();
    void ShowFrozen();
    void MakeSelection(const QRect& area);
    void EnterEditMode();
    void LeaveEditMode();
    void SetPanelWidth(bool editMode);
    void ShowPopup(const QPoint& global, bool overLayer);
    void ChooseColour();
    QImage Picture() const;
    void CloseEditor();
    void HotKeyPressed();

    QImage m_screen;
    QImage m_result;
    bool m_clipboardMode = false;
    bool m_selecting = false;
    bool m_selectionExists = false;
    bool m_announce = false;
    QPoint m_start;
    QPoint m_current;
    RectShape* m_shape = nullptr;
    TScreenEditLayer* m_layer = nullptr;
    bool m_editMode = false;
    QColor m_swatchColor = Qt::red;
    QWidget* m_panel = nullptr;
    QWidget* m_tools = nullptr;
    QToolButton* m_swatch = nullptr;
    QComboBox* m_fontSize = nullptr;
    QToolButton* m_toolButtons[4] {};
    QMenu* m_popup = nullptr;
    QEventLoop* m_loop = nullptr;
    std::unique_ptr<TScreenHotKey> m_hotKey;
};

// Runs the editor for a chat: nothing happens while it is already open;
// otherwise `picture` receives the confirmed picture, or a null image.
void ShowScreenImageEditor(QImage& picture);
