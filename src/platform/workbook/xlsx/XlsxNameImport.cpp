/*
 * Holds one name at a time: set_named_expression() overwrites the pending entry, and commit()
 * appends it to the list unless its name is empty, then resets it.
 */
#include "XlsxNameImport.h"

namespace workbook {

void XlsxNameImport::set_named_expression(std::string_view name, std::string_view expression)
{
    pending_.name = QString::fromUtf8(name.data(), qsizetype(name.size()));
    pending_.expression = QString::fromUtf8(expression.data(), qsizetype(expression.size()));
    pending_.scope = scope_;
}

void XlsxNameImport::commit()
{
    if (!pending_.name.isEmpty())
        list_.push_back(pending_);
    pending_ = Entry();
}

} // namespace workbook
