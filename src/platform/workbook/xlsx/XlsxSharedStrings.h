/*
 * Collects strings in order of arrival and hands them back by index. Plain strings come in through
 * append() or add(), formatted ones run by run through append_segment() until commit_segments()
 * stores the joined text. Of the formatting calls, some raise a flag and the rest do nothing.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <orcus/spreadsheet/import_interface.hpp>
#include <unordered_map>
#include <vector>

namespace workbook {

// The shared string table of an .xlsx file. Formatted runs inside a string
// keep their text; their formatting is not kept.
class XlsxSharedStrings : public orcus::spreadsheet::iface::import_shared_strings {
public:
    // An index past the table gives a null string instead of reading out of bounds.
    QString text(std::size_t index) const { return index < strings_.size() ? strings_[index] : QString(); }
    bool hadRichText() const { return richText_; }

    size_t append(std::string_view s) override;
    size_t add(std::string_view s) override;
    void set_segment_font(size_t) override { richText_ = true; }
    void set_segment_bold(bool) override { richText_ = true; }
    void set_segment_italic(bool) override { richText_ = true; }
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t,
                                orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t) override
    {
        richText_ = true;
    }
    void append_segment(std::string_view s) override { segments_ += QString::fromUtf8(s.data(), qsizetype(s.size())); }
    size_t commit_segments() override;

private:
    std::vector<QString> strings_;
    // Keyed by the UTF-8 bytes as received. Strings joined from segments are not entered here, so
    // add() does not find them.
    std::unordered_map<std::string, std::size_t> index_;
    QString segments_;
    bool richText_ = false;
};

} // namespace workbook
