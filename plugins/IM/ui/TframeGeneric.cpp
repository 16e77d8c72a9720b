/*
 * Turns one field element of a data form into a captioned editor, and turns what the user entered
 * back into a field element for submission. Render reads the element, picks the editor widget from
 * the field type and hands over to Place, which computes the geometry and the frame's height.
 * GetValues then tells the kinds apart by the widget class in m_editor, and IsValid and GetXML
 * both build on it. The form type has to be set before Render, because it decides whether the
 * editors are enabled and whether a hidden field gets one.
 */
#include "TframeGeneric.h"

#include "TJabberID.h"
#include "TJabberSession.h"
#include "ModalResult.h"
#include "TXMLTag.h"
#include "TfrmMivo.h"
#include "TfrmSelContact.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QToolButton>

namespace {
constexpr int kBorder = 1;
constexpr int kGap = 5;

bool IsJidType(const QString& type)
{
    return type == QStringLiteral("jid") || type == QStringLiteral("jid-single");
}

bool IsMultiText(const QString& type)
{
    return type == QStringLiteral("text-multi") || type == QStringLiteral("jid-multi");
}

int LineEditHeight()
{
    return QLineEdit().sizeHint().height();
}
} // namespace

TframeGeneric::TframeGeneric(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setLineWidth(kBorder);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lblLabel"));
}

// Place makes the label as tall as the editor, so beside a memo or list a centred caption would
// sit halfway down instead of at the first line.
bool TframeGeneric::LabelOnTop() const
{
    return IsMultiText(m_type) || m_type == QStringLiteral("list-multi") || m_type == QStringLiteral("list-single")
        || m_type == QStringLiteral("boolean");
}

// Meant for one call per frame: a second one would append to m_optionValues again and create
// further child widgets beside the old ones.
void TframeGeneric::Render(const TXMLTag& field)
{
    m_var = field.GetAttribute(QStringLiteral("var"));
    m_type = field.GetAttribute(QStringLiteral("type"));
    m_required = field.GetFirstTag(QStringLiteral("required")) != nullptr;
    const TXMLTagList valueTags = field.QueryTags(QStringLiteral("value"));
    m_value = valueTags.IsEmpty() ? QString() : valueTags.Get(0)->Data();
    QString hint = field.GetAttribute(QStringLiteral("desc"));
    if (m_required)
        hint = hint.isEmpty() ? QStringLiteral("(必要)") : hint + QStringLiteral("\r\n(必要)");
    setToolTip(hint);

    QString caption = field.GetAttribute(QStringLiteral("label"));
    if (caption.isEmpty())
        caption = m_var;
    if (!caption.isEmpty()) {
        caption += u':';
        if (m_required)
            caption.prepend(QStringLiteral("* "));
        m_label->setText(caption);
        m_labelWidth = m_label->fontMetrics().horizontalAdvance(caption);
    } else {
        m_labelHidden = true;
    }
    m_label->setAlignment(Qt::AlignLeft | (LabelOnTop() ? Qt::AlignTop : Qt::AlignVCenter));

    QStringList values;
    for (const TXMLTag* v : valueTags)
        values << v->Data();

    if (IsMultiText(m_type)) {
        auto* memo = new QPlainTextEdit(this);
        memo->setPlainText(values.join(u'\n'));
        // Room for about three line edits: with a line edit 22 pixels high this gives 3 * 24 - 2 =
        // 70.
        memo->setFixedHeight(3 * (LineEditHeight() + 2 * kBorder) - 2 * kBorder);
        m_editor = memo;
    } else if (m_type == QStringLiteral("list-multi") || m_type == QStringLiteral("list-single")) {
        QStringList labels;
        for (const TXMLTag* option : field.QueryTags(QStringLiteral("option"))) {
            labels << option->GetAttribute(QStringLiteral("label"));
            // Kept at the same index as its label, since GetValues maps a row of the list or combo
            // box back to its value by position.
            m_optionValues << option->GetBasicText(QStringLiteral("value"));
        }
        if (m_type == QStringLiteral("list-multi")) {
            auto* list = new QListWidget(this);
            for (int i = 0; i < labels.size(); ++i) {
                auto* item = new QListWidgetItem(labels[i], list);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
                item->setCheckState(values.contains(m_optionValues[i]) ? Qt::Checked : Qt::Unchecked);
            }
            const int itemHeight = list->fontMetrics().height() + 2;
            // At most five rows are visible and the rest scroll: 8 options with rows of 16 pixels
            // give 5 * 16 + 5 = 85.
            list->setFixedHeight(std::min<int>(int(labels.size()), 5) * itemHeight + 5);
            list->scrollToTop();
            m_editor = list;
        } else {
            auto* combo = new QComboBox(this);
            combo->addItems(labels);
            // A value that matches no option gives index -1: nothing is selected, and GetValues
            // reports no value until the user picks one.
            combo->setCurrentIndex(int(m_optionValues.indexOf(m_value)));
            m_editor = combo;
        }
    } else if (m_type == QStringLiteral("boolean")) {
        auto* check = new QCheckBox(this);
        // XEP-0004 writes true as "1" or "true"; both are checked.
        check->setChecked(m_value == QStringLiteral("1") || m_value == QStringLiteral("true"));
        m_editor = check;
    } else if (m_type == QStringLiteral("fixed")) {
        m_label->setText(m_value);
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_labelWidth = 0;
        // The label itself acts as the editor here; the other methods test m_editor == m_label to
        // leave such text out of width alignment, colouring and disabling.
        m_editor = m_label;
    } else if (m_type == QStringLiteral("hidden") && m_formType != QStringLiteral("submit")) {
        // No widget at all: a null m_editor makes Place return early, and GetValues hands back
        // m_value unchanged for the submission.
        m_editor = nullptr;
        m_label->hide();
        setFixedHeight(0);
        setFrameShape(QFrame::NoFrame);
        return;
    } else {
        auto* edit = new QLineEdit(m_value, this);
        if (m_type == QStringLiteral("text-private"))
            edit->setEchoMode(QLineEdit::Password);
        m_editor = edit;
        if (IsJidType(m_type)) {
            m_pick = new QToolButton(this);
            m_pick->setText(QStringLiteral("..."));
            m_pick->setObjectName(QStringLiteral("btnPick"));
            connect(m_pick, &QToolButton::clicked, this, &TframeGeneric::PickContact);
        }
    }
    if (m_labelHidden)
        m_label->hide();
    m_editor->setObjectName(QStringLiteral("editor"));
    // Must follow the hide above: a fixed field without caption has m_labelHidden set, and its
    // label, being the editor, is shown again here.
    m_editor->show();
    if (m_formType == QStringLiteral("submit") && m_editor != m_label) {
        m_editor->setEnabled(false);
        if (m_pick)
            m_pick->setEnabled(false);
    }
    Place();
}

void TframeGeneric::Place()
{
    if (!m_editor)
        return;
    const int inner = std::max(0, width() - 2 * kBorder);
    if (m_editor == m_label) {
        const int h = m_label->heightForWidth(inner);
        m_label->setGeometry(kBorder, kBorder, inner, h > 0 ? h : m_label->sizeHint().height());
        setFixedHeight(m_label->height() + 2 * kBorder);
        return;
    }
    const int left = (m_labelHidden ? 0 : m_labelWidth) + kGap;
    int editorHeight = m_editor->height();
    // Memo and list got a fixed height in Render, which is found again as their maximum height;
    // the one-line editors use their size hint.
    if (qobject_cast<QLineEdit*>(m_editor) || qobject_cast<QComboBox*>(m_editor) || qobject_cast<QCheckBox*>(m_editor))
        editorHeight = m_editor->sizeHint().height();
    else
        editorHeight = m_editor->maximumHeight() < QWIDGETSIZE_MAX ? m_editor->maximumHeight() : m_editor->sizeHint().height();
    int editorWidth = inner - left;
    if (m_pick) {
        const int buttonWidth = editorHeight - 2;
        // With inner 300, label 80 and editor height 22 the button is 20 wide, the edit 300 - 80 -
        // 20 - 10 = 190, and the button starts at 85 + 190 = 275.
        editorWidth = inner - m_labelWidth - buttonWidth - 10;
        m_pick->setGeometry(left + editorWidth, kBorder + 1, buttonWidth, editorHeight - 2);
    }
    if (qobject_cast<QCheckBox*>(m_editor))
        editorWidth = m_editor->sizeHint().width();
    m_editor->setGeometry(left, kBorder, std::max(editorWidth, 10), editorHeight);
    m_label->setGeometry(kBorder, kBorder, m_labelHidden ? 0 : m_labelWidth, editorHeight);
    setFixedHeight(editorHeight + 2 * kBorder);
}

void TframeGeneric::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Place sets the height, which comes back as another resize event; reacting to width changes
    // alone keeps that from laying out again.
    if (event->size().width() != event->oldSize().width())
        Place();
}

QStringList TframeGeneric::GetValues() const
{
    QStringList values;
    if (!m_editor) {
        if (m_type == QStringLiteral("hidden"))
            values << m_value;
        return values;
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(m_editor)) {
        const QString text = memo->toPlainText();
        if (!text.trimmed().isEmpty())
            values = text.split(u'\n');
    } else if (auto* list = qobject_cast<QListWidget*>(m_editor)) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                values << m_optionValues.value(i);
    } else if (auto* combo = qobject_cast<QComboBox*>(m_editor)) {
        if (combo->currentIndex() >= 0)
            values << m_optionValues.value(combo->currentIndex());
    } else if (auto* check = qobject_cast<QCheckBox*>(m_editor)) {
        // A check box yields a value in both states, so a required boolean passes IsValid even
        // when unchecked.
        values << (check->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    } else if (auto* edit = qobject_cast<QLineEdit*>(m_editor)) {
        if (!edit->text().trimmed().isEmpty())
            values << edit->text();
    }
    return values;
}

bool TframeGeneric::IsValid()
{
    bool valid = !m_required || !GetValues().isEmpty();
    if (valid && m_type == QStringLiteral("jid"))
        if (auto* edit = qobject_cast<QLineEdit*>(m_editor))
            valid = IsValidJID(edit->text());
    QPalette palette = m_label->palette();
    // The valid colour comes from the Text role because WindowText may still hold the red of an
    // earlier failed check.
    palette.setColor(QPalette::WindowText, valid ? palette.color(QPalette::Active, QPalette::Text) : QColor(255, 0, 0));
    if (m_editor != m_label)
        m_label->setPalette(palette);
    return valid;
}

std::unique_ptr<TXMLTag> TframeGeneric::GetXML() const
{
    const QStringList values = GetValues();
    if (values.isEmpty())
        return nullptr;
    auto field = std::make_unique<TXMLTag>(QStringLiteral("field"));
    field->SetAttribute(QStringLiteral("var"), m_var);
    for (const QString& value : values)
        field->AddBasicTag(QStringLiteral("value"), value);
    return field;
}

// Measures the text afresh instead of returning m_labelWidth, so the natural width is still
// available after SetLabelWidth; an owner can take the widest of several fields and pass it to
// each.
int TframeGeneric::GetLabelWidth() const
{
    if (m_labelHidden || m_editor == m_label)
        return 0;
    return m_label->fontMetrics().horizontalAdvance(m_label->text());
}

void TframeGeneric::SetLabelWidth(int width)
{
    if (m_labelHidden || m_editor == m_label || !m_editor)
        return;
    m_labelWidth = width;
    Place();
}

void TframeGeneric::PickContact()
{
    auto* edit = qobject_cast<QLineEdit*>(m_editor);
    if (!edit || !MainSession)
        return;
    TfrmSelContact picker(*MainSession, window());
    picker.SetSingleSelection();
    TfrmMivo* main = TfrmMivo::Instance();
    if (main)
        main->PreModal(&picker);
    const int result = picker.exec();
    if (main)
        main->PostModal();
    if (result == mrOk)
        edit->setText(TJabberID(picker.GetSelectedJid()).Jid());
}
