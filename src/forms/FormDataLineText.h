#pragma once

#include <QString>

namespace workbook {
class Workbook;
}

// The text one cell of a form-data XML line (or of a request text built the
// same way) adds to the file, with every value the line pulls in from the
// form escaped for XML. The line's own
// markup (its text literals, the template's other cells on the XML page)
// is written as it stands; whatever else its formula reads (cells, names,
// function results) is a value, so text a user types such as "A&B" or
// "<x>" cannot break the file or change what it means.
class FormDataLineText {
public:
    FormDataLineText(const workbook::Workbook& book, int page) : book_(book), page_(page) {}

    // The shown text of (page, col, row). `before` is what the line holds
    // so far: a value inside a start tag is an attribute value and has its
    // quotes escaped too. Values without "&", "<" or ">" (nor quotes, inside
    // a tag) give exactly the cell's shown text, so files of such forms keep
    // every byte.
    QString CellText(int col, int row, const QString& before) const;

private:
    const workbook::Workbook& book_;
    int page_;
};
