#pragma once

#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

class QButtonGroup;

// The radio buttons of a right column inside a grid cell ("只读" 0,
// "可编辑" 1, and "不可见" -1 for sheets). No button checked means no right.
class TRightSetEditor : public QWidget {
    Q_OBJECT
public:
    using Choices = std::vector<std::pair<int, QString>>;
    TRightSetEditor(const Choices& choices, std::optional<int> value, QWidget* parent = nullptr);

    std::optional<int> Value() const;
    void SetValue(std::optional<int> value);
    // Checks the button of `value` as a click would.
    void Choose(int value);

signals:
    void ValueChanged(int value);

private:
    QButtonGroup* group_;
};
