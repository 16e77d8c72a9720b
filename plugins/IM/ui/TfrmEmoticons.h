#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class QToolButton;

// The emoticon picker: one borderless, stay-on-top window for the whole
// process. The caller places it (move), sets the selection callback and
// shows it; a click on a picture reports (first set?, image index) and
// hides it; Escape, a click beside the pictures and losing activation
// hide it without reporting.
class TfrmEmoticons : public QWidget
{
    Q_OBJECT
public:
    using TSelectEvent = std::function<void(bool firstSet, int imageIndex)>;

    // The image indexes of the buttons, in order: 60 of the first set in
    // rows of 10, and 10 of the second.
    static const std::array<int, 60> FirstSetIndexes;
    static const std::array<int, 10> SecondSetIndexes;

    // The process-wide picker, made on first use.
    static TfrmEmoticons* Instance();
    ~TfrmEmoticons() override;

    // The callback runs only while its receiver lives.
    void SetOnSelect(QObject* receiver, TSelectEvent callback);
    // Whom the picker was last opened for.
    QObject* Receiver() const { return m_receiver; }

    // The two bars of flat 30 x 30 buttons.
    QWidget* ToolBar1() const { return m_toolBar1; }
    QWidget* ToolBar2() const { return m_toolBar2; }
    // The button of an image index, nullptr when the set has none.
    QToolButton* Button(bool firstSet, int imageIndex) const;

    bool LastFromFirstSet = false;
    int LastImageIndex = -1;

protected:
    TfrmEmoticons();
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Pick(bool firstSet, int imageIndex);
    QWidget* MakeBar(bool firstSet, const int* indexes, int count);

    QWidget* m_toolBar1 = nullptr;
    QWidget* m_toolBar2 = nullptr;
    QPointer<QObject> m_receiver;
    TSelectEvent m_onSelect;
};
