/*
 * Fills the shared string table, where a string's index is its place in the order of arrival.
 */
#include "XlsxSharedStrings.h"

namespace workbook {

size_t XlsxSharedStrings::append(std::string_view s)
{
    strings_.push_back(QString::fromUtf8(s.data(), qsizetype(s.size())));
    // emplace keeps an existing entry, so add() returns the first index of a repeated string.
    index_.emplace(std::string(s), strings_.size() - 1);
    return strings_.size() - 1;
}

size_t XlsxSharedStrings::add(std::string_view s)
{
    const auto it = index_.find(std::string(s));
    return it != index_.end() ? it->second : append(s);
}

size_t XlsxSharedStrings::commit_segments()
{
    strings_.push_back(segments_);
    segments_.clear();
    return strings_.size() - 1;
}

} // namespace workbook
