#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QVariant>
#include <memory>
#include <vector>

// A two-column property grid: category rows that group editor rows, each
// editor row with a caption, a hint and an editor that is always shown. A row
// has a name by which callers read and write it, and a tag by which a
// rebuild removes what it added. An editor row's value is null until it holds
// something: an empty text is null, a list without a choice is null.
class ZarnPropertyGrid : public QTreeWidget {
    Q_OBJECT
public:
    enum class Editor {
        Text,
        Password,  // shown as "*"
        Digits,    // text restricted to "\d+"
        CheckBox,
        List,      // a choice among (value, text) pairs; the value is the number
    };
    using Choices = QList<QPair<int, QString>>;

    explicit ZarnPropertyGrid(QWidget* parent = nullptr);
    ~ZarnPropertyGrid() override;

    void AddCategory(const QString& name, const QString& caption, int tag = 0);
    // Adds an editor row below its category (which must exist).
    void AddEditor(const QString& category, const QString& name, const QString& caption, Editor editor,
                   int tag = 0, const QString& hint = {}, const Choices& choices = {});
    // Removes every row with the tag (an editor row's category stays unless
    // it carries the tag too; a removed category takes its rows with it).
    void RemoveRowsWithTag(int tag);
    void RemoveCategory(const QString& name);
    bool HasRow(const QString& name) const;
    // Editor rows below the category, in order.
    int EditorCountIn(const QString& category) const;

    // Names of the editor rows in the order they are shown.
    QStringList EditorNames() const;
    QString Caption(const QString& name) const;
    QVariant Value(const QString& name) const;
    // Null empties the editor. Does not emit valueChanged.
    void SetValue(const QString& name, const QVariant& value);
    void SetReadOnly(const QString& name, bool readOnly);
    bool IsReadOnly(const QString& name) const;
    // The widget that edits the row (tests, focus).
    QWidget* EditorWidget(const QString& name) const;

signals:
    // The user changed a row's value (check boxes and lists at once, texts as typed).
    void valueChanged(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row;
    Row* find(const QString& name) const;
    void removeRow(Row* row);

    std::vector<std::unique_ptr<Row>> rows_;
    bool settingValue_ = false;
};
