#pragma once

// The formatting bar of an input box driven as the user drives it, and the
// attributes the typed text then holds.
#include <QAbstractItemView>
#include <QColor>
#include <QComboBox>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

// Opens the combo's list and takes the row with the keyboard.
inline void ChooseRow(QComboBox* combo, int row)
{
    ASSERT_GE(row, 0);
    combo->showPopup();
    combo->view()->setCurrentIndex(combo->model()->index(row, 0));
    QTest::keyClick(combo->view(), Qt::Key_Return);
}

// Each character from `from` to `to` - 1 in that font, size and colour, bold.
inline void ExpectChosenFormat(const QTextDocument* document, int from, int to, const QString& family, int size, const QColor& colour)
{
    for (int position = from + 1; position <= to; ++position) {
        QTextCursor probe(const_cast<QTextDocument*>(document));
        probe.setPosition(position);
        const QTextCharFormat format = probe.charFormat();
        EXPECT_EQ(format.fontFamilies().toStringList().value(0), family) << position;
        EXPECT_EQ(format.fontPointSize(), size) << position;
        EXPECT_EQ(format.fontWeight(), QFont::Bold) << position;
        EXPECT_EQ(format.foreground().color(), colour) << position;
    }
}
