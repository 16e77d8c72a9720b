/*
 * Shows one radio button per choice and treats "none checked" as a value of its own, nullopt.
 * Button ids carry the choice values shifted by kIdOffset: -1, 0 and 1 become 9, 10 and 11. Clicks
 * emit ValueChanged, SetValue does not.
 */
#include "TRightSetEditor.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>

namespace {
// Button group ids: -1 asks the group to choose one, so values are shifted.
constexpr int kIdOffset = 10;
} // namespace

TRightSetEditor::TRightSetEditor(const Choices& choices, std::optional<int> value, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    for (const auto& [v, caption] : choices) {
        auto* b = new QRadioButton(caption, this);
        b->setObjectName(QStringLiteral("right%1").arg(v));
        group_->addButton(b, v + kIdOffset);
        layout->addWidget(b);
    }
    layout->addStretch(1);
    SetValue(value);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) { emit ValueChanged(id - kIdOffset); });
}

std::optional<int> TRightSetEditor::Value() const
{
    // checkedId gives -1 when nothing is checked, which would come out as -11.
    if (!group_->checkedButton())
        return std::nullopt;
    return group_->checkedId() - kIdOffset;
}

void TRightSetEditor::SetValue(std::optional<int> value)
{
    QAbstractButton* b = value ? group_->button(*value + kIdOffset) : nullptr;
    if (b) {
        b->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while clearing. A value that is not among the choices ends here too.
    group_->setExclusive(false);
    for (QAbstractButton* each : group_->buttons())
        each->setChecked(false);
    group_->setExclusive(true);
}

void TRightSetEditor::Choose(int value)
{
    if (QAbstractButton* b = group_->button(value + kIdOffset))
        b->click();
}
