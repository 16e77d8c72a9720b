#pragma once

#include "TZarnEditFrame.h"

#include <gtest/gtest.h>
#include <utility>

// The demo quarterly income-tax return: its main sheet, the income sheet
// that feeds it, and a quarter's figures typed into an editing frame on it.
namespace demo_quarter {

constexpr int kMainSheet = 0;
constexpr int kIncomeSheet = 1;

// The figures of a quarter with a profit of 310,000.00 and 15,000.00 paid ahead.
inline void Fill(TZarnEditFrame& f)
{
    f.ActivateSheet(f.FindSheetPosition(kIncomeSheet));
    for (const auto& [cell, value] : {std::pair{"C3", "1200000"}, {"C4", "50000"}, {"C6", "700000"},
                                      {"C7", "30000"}, {"C11", "200000"}, {"C13", "-10000"}})
        ASSERT_TRUE(f.EnterCellText(QString::fromLatin1(cell), QString::fromLatin1(value))) << cell;
    f.ActivateSheet(f.FindSheetPosition(kMainSheet));
    ASSERT_TRUE(f.EnterCellText(QStringLiteral("C21"), QStringLiteral("15000")));
}

} // namespace demo_quarter
