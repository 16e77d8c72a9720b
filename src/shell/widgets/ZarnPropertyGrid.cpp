/*
 * Builds a two-column tree whose second column holds live editor widgets, and keeps a list of rows
 * beside it for lookup by name. A category must be added before its editors. The tree owns the
 * items and widgets while rows_ owns the Row records pointing at them, so additions and removals
 * must change both together. Editor signals become valueChanged, which settingValue_ holds back
 * while SetValue is writing.
 */
#include "ZarnPropertyGrid.h"

#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

struct ZarnPropertyGrid::Row {
    QString name;
    QString caption;
    QString category;  // empty for a category row
    int tag = 0;
    Editor editor = Editor::Text;
    QTreeWidgetItem* item = nullptr;
    QWidget* widget = nullptr;
    bool readOnly = false;

    // An empty category is the sole mark of a category row, so an editor row must carry a
    // non-empty one.
    bool isCategory() const { return category.isEmpty(); }
};

ZarnPropertyGrid::ZarnPropertyGrid(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderHidden(true);
    header()->setStretchLastSection(true);
    setColumnWidth(0, 180);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setRootIsDecorated(true);
    setAlternatingRowColors(false);
}

// Defined here because destroying the unique_ptr rows needs the complete Row type, which the
// header only declares.
ZarnPropertyGrid::~ZarnPropertyGrid() = default;

ZarnPropertyGrid::Row* ZarnPropertyGrid::find(const QString& name) const
{
    // Categories and editors share one set of names; with a duplicate, the row added first is the
    // one found.
    for (const auto& row : rows_)
        if (row->name == name)
            return row.get();
    return nullptr;
}

bool ZarnPropertyGrid::HasRow(const QString& name) const
{
    return find(name) != nullptr;
}

void ZarnPropertyGrid::AddCategory(const QString& name, const QString& caption, int tag)
{
    auto row = std::make_unique<Row>();
    row->name = name;
    row->caption = caption;
    row->tag = tag;
    row->item = new QTreeWidgetItem(this, {caption});
    row->item->setData(0, Qt::UserRole, name);
    row->item->setFirstColumnSpanned(true);
    QFont bold = row->item->font(0);
    bold.setBold(true);
    row->item->setFont(0, bold);
    row->item->setExpanded(true);
    rows_.push_back(std::move(row));
}

void ZarnPropertyGrid::AddEditor(const QString& category, const QString& name, const QString& caption, Editor editor,
                                 int tag, const QString& hint, const Choices& choices)
{
    Row* parent = find(category);
    Q_ASSERT(parent && parent->isCategory());
    if (!parent)
        return;
    auto row = std::make_unique<Row>();
    row->name = name;
    row->caption = caption;
    row->category = category;
    row->tag = tag;
    row->editor = editor;
    row->item = new QTreeWidgetItem(parent->item, {caption});
    row->item->setData(0, Qt::UserRole, name);
    if (!hint.isEmpty()) {
        row->item->setToolTip(0, hint);
        row->item->setToolTip(1, hint);
    }
    parent->item->setExpanded(true);

    QWidget* widget = nullptr;
    switch (editor) {
    case Editor::Text:
    case Editor::Password:
    case Editor::Digits: {
        auto* edit = new QLineEdit;
        if (editor == Editor::Password)
            edit->setEchoMode(QLineEdit::Password);
        // The validator filters typing only: SetValue can still put other text here. The field can
        // be left empty and then reads back as null.
        if (editor == Editor::Digits)
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d+")), edit));
        // textEdited fires for typing but not for setText, so this connection needs no
        // settingValue_ check.
        connect(edit, &QLineEdit::textEdited, this, [this, name] { emit valueChanged(name); });
        widget = edit;
        break;
    }
    case Editor::CheckBox: {
        auto* box = new QCheckBox;
        connect(box, &QCheckBox::toggled, this, [this, name] {
            if (!settingValue_)
                emit valueChanged(name);
        });
        widget = box;
        break;
    }
    case Editor::List: {
        auto* list = new QComboBox;
        for (const auto& [value, text] : choices)
            list->addItem(text, value);
        // Adding to an empty combo box selects its first entry; this undoes it, so the value is
        // null until a choice is made. It comes before the connect so that it emits nothing.
        list->setCurrentIndex(-1);
        connect(list, &QComboBox::currentIndexChanged, this, [this, name] {
            if (!settingValue_)
                emit valueChanged(name);
        });
        widget = list;
        break;
    }
    }
    widget->setObjectName(name);
    widget->installEventFilter(this);
    if (!hint.isEmpty())
        widget->setToolTip(hint);
    row->widget = widget;
    setItemWidget(row->item, 1, widget);
    rows_.push_back(std::move(row));
}

bool ZarnPropertyGrid::eventFilter(QObject* watched, QEvent* event)
{
    // An editor leaves Return to its parents, and in a dialog that presses
    // the default button: Return in a cell ends the cell's edit and nothing
    // more. The editors hold their values as typed, so the cell is committed.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched->isWidgetType())
            if (std::any_of(rows_.begin(), rows_.end(), [watched](const auto& row) { return row->widget == watched; }))
                return true;
    }
    return QTreeWidget::eventFilter(watched, event);
}

void ZarnPropertyGrid::removeRow(Row* row)
{
    if (row->isCategory()) {
        // Its editor rows go with it.
        std::vector<Row*> children;
        // The pointers are gathered first because each removal erases from rows_, which would
        // break a loop over it. The children go before the category's item, whose deletion would
        // delete their items too.
        for (const auto& other : rows_)
            if (other->category == row->name)
                children.push_back(other.get());
        for (Row* child : children)
            removeRow(child);
    }
    // The view lets go of an index widget taken off its item but neither
    // hides nor deletes it: left on the viewport, it would go on painting
    // its text ("1", "0") over whatever row comes to lie under it.
    if (row->widget) {
        removeItemWidget(row->item, 1);
        delete row->widget;
        row->widget = nullptr;
    }
    delete row->item;
    // Destroys the Row, so neither this function nor its caller may use the pointer afterwards.
    std::erase_if(rows_, [row](const std::unique_ptr<Row>& r) { return r.get() == row; });
}

void ZarnPropertyGrid::RemoveRowsWithTag(int tag)
{
    // The search restarts after each removal, which invalidates the iterator and may erase several
    // rows. With a category tagged 1 and its two editors tagged 2, tag 1 removes all three. Tag 0
    // matches rows added without a tag.
    for (;;) {
        auto it = std::find_if(rows_.begin(), rows_.end(), [tag](const auto& row) { return row->tag == tag; });
        if (it == rows_.end())
            return;
        removeRow(it->get());
    }
}

void ZarnPropertyGrid::RemoveCategory(const QString& name)
{
    if (Row* row = find(name); row && row->isCategory())
        removeRow(row);
}

int ZarnPropertyGrid::EditorCountIn(const QString& category) const
{
    return int(std::count_if(rows_.begin(), rows_.end(), [&](const auto& row) { return row->category == category; }));
}

QStringList ZarnPropertyGrid::EditorNames() const
{
    // rows_ is in order of addition, so the tree is walked instead: with categories A and B, then
    // editor b added to B and a to A, rows_ holds b before a but this returns a, b.
    QStringList names;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem* category = topLevelItem(i);
        for (int j = 0; j < category->childCount(); ++j)
            names << category->child(j)->data(0, Qt::UserRole).toString();
    }
    return names;
}

QString ZarnPropertyGrid::Caption(const QString& name) const
{
    const Row* row = find(name);
    return row ? row->caption : QString();
}

QVariant ZarnPropertyGrid::Value(const QString& name) const
{
    const Row* row = find(name);
    if (!row || !row->widget)
        return {};
    switch (row->editor) {
    case Editor::Text:
    case Editor::Password:
    case Editor::Digits: {
        const QString text = static_cast<QLineEdit*>(row->widget)->text();
        // Digits come back as a string too, so "007" keeps its zeros.
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case Editor::CheckBox:
        return static_cast<QCheckBox*>(row->widget)->isChecked();
    case Editor::List: {
        const auto* list = static_cast<QComboBox*>(row->widget);
        return list->currentIndex() < 0 ? QVariant() : list->currentData();
    }
    }
    return {};
}

void ZarnPropertyGrid::SetValue(const QString& name, const QVariant& value)
{
    Row* row = find(name);
    if (!row || !row->widget)
        return;
    // Check boxes and lists signal programmatic changes as well. The flag must be cleared again on
    // each path, so nothing below may return early.
    settingValue_ = true;
    switch (row->editor) {
    case Editor::Text:
    case Editor::Password:
    case Editor::Digits:
        static_cast<QLineEdit*>(row->widget)->setText(value.isNull() ? QString() : value.toString());
        break;
    case Editor::CheckBox: {
        const QString text = value.toString().trimmed();
        // A value that is not a bool checks the box only when its trimmed text is "1": 1 and " 1 "
        // do, "true", 2 and null do not.
        const bool checked = value.typeId() == QMetaType::Bool ? value.toBool() : text == QLatin1String("1");
        static_cast<QCheckBox*>(row->widget)->setChecked(checked);
        break;
    }
    case Editor::List: {
        auto* list = static_cast<QComboBox*>(row->widget);
        bool ok = false;
        const int number = value.toString().trimmed().toInt(&ok);
        // A null, non-numeric or unlisted value clears the choice, since findData gives -1 when
        // nothing matches; " 2 " parses to 2 and selects the choice with that value.
        list->setCurrentIndex(value.isNull() || !ok ? -1 : list->findData(number));
        break;
    }
    }
    settingValue_ = false;
}

void ZarnPropertyGrid::SetReadOnly(const QString& name, bool readOnly)
{
    Row* row = find(name);
    if (!row || !row->widget)
        return;
    row->readOnly = readOnly;
    // A read-only line edit still lets its text be selected and copied; check boxes and combo
    // boxes have no such mode and are disabled instead.
    if (auto* edit = qobject_cast<QLineEdit*>(row->widget))
        edit->setReadOnly(readOnly);
    else
        row->widget->setEnabled(!readOnly);
}

bool ZarnPropertyGrid::IsReadOnly(const QString& name) const
{
    const Row* row = find(name);
    return row && row->readOnly;
}

QWidget* ZarnPropertyGrid::EditorWidget(const QString& name) const
{
    const Row* row = find(name);
    return row ? row->widget : nullptr;
}
