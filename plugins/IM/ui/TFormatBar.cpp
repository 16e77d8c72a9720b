/*
 * Fills a tool bar with font, size, style and colour items and keeps them in step with a text box
 * in both directions. A user's change runs from the item's signal through the wrapper `edit` to
 * MergeInputAttributes and so into the box. When the caret or selection moves, FollowSelection
 * reads the attributes back through InputAttributes and sets the items, with `Updating` raised so
 * that this starts no new edit. The box is held by a plain pointer and must live as long as the
 * items are in use.
 */
#include "TFormatBar.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

namespace {

// `style` changes a copy of the button's font, so that the letter is drawn in the style it stands
// for. A plain function pointer will do because the lambdas passed in capture nothing.
QToolButton* StyleButton(QToolBar* bar, const QString& name, const QString& text, const QString& hint,
                         void (*style)(QFont&))
{
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    button->setCheckable(true);
    QFont font = button->font();
    style(font);
    button->setFont(font);
    bar->addWidget(button);
    return button;
}

} // namespace

QList<QColor> TFormatBar::BoxColors()
{
    return {Qt::black, QColor(0x80, 0, 0), QColor(0, 0x80, 0), QColor(0x80, 0x80, 0), QColor(0, 0, 0x80),
            QColor(0x80, 0, 0x80), QColor(0, 0x80, 0x80), QColor(0x80, 0x80, 0x80), QColor(0xC0, 0xC0, 0xC0),
            Qt::red, Qt::green, Qt::yellow, Qt::blue, Qt::magenta, Qt::cyan, Qt::white};
}

TFormatBar::TFormatBar(QToolBar* bar, QTextEdit* box) : QObject(bar), m_box(box)
{
    m_fontName = new QComboBox(bar);
    m_fontName->setObjectName(QStringLiteral("cboFontName"));
    m_fontName->setToolTip(QStringLiteral("选择字体"));
    QStringList families;
    for (const QString& family : QFontDatabase::families())
        families << family.left(32);
    // Cutting to 32 characters can make two names alike, so duplicates are removed after the cut.
    families.removeDuplicates();
    families.sort();
    m_fontName->addItems(families);
    m_fontName->setMaximumWidth(100);
    bar->addWidget(m_fontName);

    m_fontSize = new QComboBox(bar);
    m_fontSize->setObjectName(QStringLiteral("cboFontSize"));
    m_fontSize->setToolTip(QStringLiteral("字体大小"));
    m_fontSize->setEditable(true);
    for (int size = 6; size <= 32; ++size)
        m_fontSize->addItem(QString::number(size));
    bar->addWidget(m_fontSize);

    m_bold = StyleButton(bar, QStringLiteral("BoldButton"), QStringLiteral("B"), QStringLiteral("粗体"),
                         [](QFont& f) { f.setBold(true); });
    m_italic = StyleButton(bar, QStringLiteral("ItalicButton"), QStringLiteral("I"), QStringLiteral("斜体"),
                           [](QFont& f) { f.setItalic(true); });
    m_underline = StyleButton(bar, QStringLiteral("UnderlineButton"), QStringLiteral("U"), QStringLiteral("下划线"),
                              [](QFont& f) { f.setUnderline(true); });

    m_color = new QComboBox(bar);
    m_color->setObjectName(QStringLiteral("ColorBox1"));
    m_color->setToolTip(QStringLiteral("字体颜色"));
    for (const QColor& color : BoxColors()) {
        QPixmap swatch(14, 14);
        swatch.fill(color);
        m_color->addItem(QIcon(swatch), QString(), color);
    }
    m_color->setCurrentIndex(0);
    bar->addWidget(m_color);

    // Every change of an item edits the input attributes, except while the
    // items are being set from the box.
    const auto edit = [this](auto change) {
        // The generic parameter lets one wrapper serve the text, row and button signals. `change`
        // returns false to drop the edit.
        return [this, change](auto value) {
            if (Updating)
                return;
            // The merge leaves attributes absent from this format alone, so making a mixed
            // selection bold keeps its fonts and colours.
            QTextCharFormat format;
            if (change(format, value))
                MergeInputAttributes(format);
        };
    };
    connect(m_fontName, &QComboBox::textActivated, this, edit([](QTextCharFormat& f, const QString& name) {
        f.setFontFamilies({name});
        return true;
    }));
    connect(m_fontSize, &QComboBox::textActivated, this, edit([this](QTextCharFormat& f, const QString& text) {
        bool ok = false;
        // " 12 " gives 12, while "10.5" or an empty field fails and leads to the warning.
        const int size = text.trimmed().toInt(&ok);
        if (!ok) {
            // The conversion error; the selection keeps its size.
            QMessageBox::warning(m_box->window(), m_box->window()->windowTitle(),
                                 QStringLiteral("'%1' is not a valid integer value").arg(text));
            FollowSelection();
            return false;
        }
        f.setFontPointSize(size);
        return true;
    }));
    connect(m_color, &QComboBox::activated, this, edit([this](QTextCharFormat& f, int index) {
        f.setForeground(m_color->itemData(index).value<QColor>());
        return true;
    }));
    // `clicked` carries the state after the press has toggled the button, so `down` is the state
    // wanted.
    connect(m_bold, &QToolButton::clicked, this, edit([](QTextCharFormat& f, bool down) {
        f.setFontWeight(down ? QFont::Bold : QFont::Normal);
        return true;
    }));
    connect(m_italic, &QToolButton::clicked, this, edit([](QTextCharFormat& f, bool down) {
        f.setFontItalic(down);
        return true;
    }));
    connect(m_underline, &QToolButton::clicked, this, edit([](QTextCharFormat& f, bool down) {
        f.setFontUnderline(down);
        return true;
    }));
    connect(m_box, &QTextEdit::cursorPositionChanged, this, &TFormatBar::FollowSelection);
    // A selection can be dropped while the caret stays where it is, so the caret's signal alone
    // would miss it.
    connect(m_box, &QTextEdit::selectionChanged, this, &TFormatBar::FollowSelection);
}

QTextCharFormat TFormatBar::InputAttributes() const
{
    const QTextCursor cursor = m_box->textCursor();
    // With a selection the format is read at its moving end, so a selection of mixed formats shows
    // as the one found there.
    return cursor.hasSelection() ? cursor.charFormat() : m_box->currentCharFormat();
}

void TFormatBar::MergeInputAttributes(const QTextCharFormat& format)
{
    // mergeCurrentCharFormat applies to the selection when there is one,
    // else to what is typed next.
    m_box->mergeCurrentCharFormat(format);
}

void TFormatBar::FollowSelection()
{
    Updating = true;
    const QTextCharFormat format = InputAttributes();
    // The font the box shows the text in: the attributes over the box's own
    // font, as the font system resolves it. A format without a family (the
    // box just emptied) or with one not installed still shows a family.
    const QString family = QFontInfo(format.font().resolve(m_box->font())).family();
    // The list holds names cut to 32 characters, so the name looked up needs the same cut. A name
    // not listed gives -1 and selects no row.
    m_fontName->setCurrentIndex(m_fontName->findText(family.left(32)));
    // A format without a size reports 0 and falls back to the box's font. Sizes are rounded to
    // match the whole numbers listed: 10.5 becomes "11", which is row 5, while 40 is not found and
    // leaves the field empty.
    const double points = format.fontPointSize() > 0 ? format.fontPointSize() : m_box->font().pointSizeF();
    const int sizeIndex = m_fontSize->findText(QString::number(qRound(points)));
    m_fontSize->setCurrentIndex(sizeIndex);
    if (sizeIndex < 0)
        m_fontSize->setEditText(QString());
    m_bold->setChecked(format.fontWeight() >= QFont::Bold);
    m_italic->setChecked(format.fontItalic());
    m_underline->setChecked(format.fontUnderline());
    const QColor color = format.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : format.foreground().color();
    // A colour that is not among the rows gives -1, so none is shown as chosen.
    m_color->setCurrentIndex(m_color->findData(color));
    Updating = false;
}
