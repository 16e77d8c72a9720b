#pragma once

#include "ModalDriver.h"
#include "TValueForSelForm.h"

#include <QComboBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <gtest/gtest.h>

// Answers the next balance fill window like the user: picks the amount
// `field`, ticks every account row and confirms.
inline void WhenFillTakesEveryRow(const QString& field)
{
    WhenModal([field](QWidget* w) {
        auto* fill = qobject_cast<TValueForSelForm*>(w);
        ASSERT_NE(fill, nullptr);
        fill->findChild<QComboBox*>(QStringLiteral("cboField"))->setCurrentText(field);
        QStandardItemModel* model = fill->Model();
        for (int row = 0; row < model->rowCount(); ++row)
            model->item(row, TValueForSelForm::ColXZ)->setCheckState(Qt::Checked);
        fill->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
}
