#pragma once

#include <QList>
#include <QObject>
#include <QColor>

class QComboBox;
class QTextCharFormat;
class QTextEdit;
class QToolBar;
class QToolButton;
class QWidget;

// The formatting items of an input box's tool bar: font name and size
// ("6" to "32"), bold, italic, underline and the colour box. A change edits
// the selection's attributes when text is selected and the box's default
// attributes otherwise; while the items follow the selection (`Updating`)
// they edit nothing.
class TFormatBar : public QObject
{
    Q_OBJECT
public:
    // Adds the items to the bar, editing `box`.
    TFormatBar(QToolBar* bar, QTextEdit* box);

    // The colours of the colour box, as its rows list them.
    static QList<QColor> BoxColors();

    // What the items edit: the selection's attributes, else the box's.
    QTextCharFormat InputAttributes() const;
    void MergeInputAttributes(const QTextCharFormat& format);
    // Sets the items from the attributes at the selection.
    void FollowSelection();

    QComboBox* cboFontName() const { return m_fontName; }
    QComboBox* cboFontSize() const { return m_fontSize; }
    QToolButton* BoldButton() const { return m_bold; }
    QToolButton* ItalicButton() const { return m_italic; }
    QToolButton* UnderlineButton() const { return m_underline; }
    QComboBox* ColorBox1() const { return m_color; }

    bool Updating = false;

private:
    QTextEdit* m_box;
    QComboBox* m_fontName = nullptr;
    QComboBox* m_fontSize = nullptr;
    QToolButton* m_bold = nullptr;
    QToolButton* m_italic = nullptr;
    QToolButton* m_underline = nullptr;
    QComboBox* m_color = nullptr;
};
