/*
 * Receives cell formatting from liborcus one record at a time and keeps it in lists. The setters
 * write into a single pending record of each kind, and the matching commit call closes that
 * record. A cell format stores only positions in the other lists, so it is resolved when style()
 * asks for it, after the import has filled them. Attributes the workbook has no place for are
 * accepted by empty setters, because the interface still calls them.
 */
#pragma once

#include "CellStyle.h"

#include <QString>
#include <QStringList>
#include <map>
#include <orcus/spreadsheet/import_interface.hpp>
#include <vector>

namespace workbook {

class Workbook;

// The cell formats of an .xlsx file as liborcus reports them, turned into
// the workbook's cell styles. Fonts, fills, borders and protections are kept
// as the file lists them; each cell format points into those lists.
class XlsxStyleTable : public orcus::spreadsheet::iface::import_styles {
public:
    // The style of cell format xf; number formats of the file are added to book.
    // Parts of the format the workbook cannot hold are named in dropped.
    CellStyle style(std::size_t xf, Workbook& book, QStringList* dropped) const;
    // Cell formats whose text wraps, by index (liborcus does not report it).
    void setWrappedFormats(std::vector<bool> wrapped) { wrapped_ = std::move(wrapped); }

    // import_styles
    void set_font_count(size_t) override {}
    // This and the following font setters change only the pending font; values arriving after
    // commit_font belong to the next one.
    void set_font_bold(bool b) override { font_.bold = b; }
    void set_font_italic(bool b) override { font_.italic = b; }
    // The view need not end in a zero byte, so its length is passed along; fromUtf8 makes its own
    // copy.
    void set_font_name(std::string_view s) override { font_.name = QString::fromUtf8(s.data(), qsizetype(s.size())); }
    void set_font_size(double points) override { font_.size = points; }
    void set_font_underline(orcus::spreadsheet::underline_t e) override
    {
        // Underline and strike-through share this flag, so it is or-ed. With a plain assignment,
        // an underlined font followed by a strike-through of "none" would end as false and lose
        // the underline.
        font_.other |= e != orcus::spreadsheet::underline_t::none;
    }
    void set_font_underline_width(orcus::spreadsheet::underline_width_t) override {}
    void set_font_underline_mode(orcus::spreadsheet::underline_mode_t) override {}
    void set_font_underline_type(orcus::spreadsheet::underline_type_t) override {}
    void set_font_underline_color(orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t,
                                  orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t) override {}
    void set_font_color(orcus::spreadsheet::color_elem_t alpha, orcus::spreadsheet::color_elem_t red,
                        orcus::spreadsheet::color_elem_t green, orcus::spreadsheet::color_elem_t blue) override;
    void set_strikethrough_style(orcus::spreadsheet::strikethrough_style_t s) override
    {
        font_.other |= s != orcus::spreadsheet::strikethrough_style_t::none;
    }
    void set_strikethrough_type(orcus::spreadsheet::strikethrough_type_t) override {}
    void set_strikethrough_width(orcus::spreadsheet::strikethrough_width_t) override {}
    void set_strikethrough_text(orcus::spreadsheet::strikethrough_text_t) override {}
    size_t commit_font() override;

    void set_fill_count(size_t) override {}
    void set_fill_pattern_type(orcus::spreadsheet::fill_pattern_t fp) override { fill_.pattern = fp; }
    void set_fill_fg_color(orcus::spreadsheet::color_elem_t alpha, orcus::spreadsheet::color_elem_t red,
                           orcus::spreadsheet::color_elem_t green, orcus::spreadsheet::color_elem_t blue) override;
    // Fill has room for one colour, and the foreground is the one that colours a solid fill, so
    // the background is ignored.
    void set_fill_bg_color(orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t,
                           orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t) override {}
    size_t commit_fill() override;

    void set_border_count(size_t) override {}
    void set_border_style(orcus::spreadsheet::border_direction_t dir, orcus::spreadsheet::border_style_t style) override;
    void set_border_color(orcus::spreadsheet::border_direction_t, orcus::spreadsheet::color_elem_t,
                          orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t,
                          orcus::spreadsheet::color_elem_t) override {}
    void set_border_width(orcus::spreadsheet::border_direction_t, double, orcus::length_unit_t) override {}
    size_t commit_border() override;

    // Two setters feed this flag, this one and set_cell_formula_hidden, so either can raise it and
    // a later false from the other does not clear it.
    void set_cell_hidden(bool b) override { protection_.hidden |= b; }
    // Assigned rather than or-ed: the default is true, and an explicit false has to be able to
    // unlock the cell.
    void set_cell_locked(bool b) override { protection_.locked = b; }
    void set_cell_print_content(bool) override {}
    void set_cell_formula_hidden(bool b) override { protection_.hidden |= b; }
    size_t commit_cell_protection() override;

    void set_number_format_count(size_t) override {}
    void set_number_format_identifier(size_t id) override { numberFormat_.id = int(id); }
    void set_number_format_code(std::string_view s) override { numberFormat_.code = QString::fromUtf8(s.data(), qsizetype(s.size())); }
    size_t commit_number_format() override;

    void set_cell_xf_count(size_t) override {}
    void set_cell_style_xf_count(size_t) override {}
    void set_dxf_count(size_t) override {}
    void set_xf_font(size_t index) override { xf_.font = index; }
    void set_xf_fill(size_t index) override { xf_.fill = index; }
    void set_xf_border(size_t index) override { xf_.border = index; }
    void set_xf_protection(size_t index) override { xf_.protection = index; }
    void set_xf_number_format(size_t index) override { xf_.numberFormat = index; }
    void set_xf_style_xf(size_t) override {}
    // Ignored, so an alignment that the format states is recorded whatever this flag says.
    void set_xf_apply_alignment(bool) override {}
    void set_xf_horizontal_alignment(orcus::spreadsheet::hor_alignment_t align) override { xf_.alignment = align; }
    void set_xf_vertical_alignment(orcus::spreadsheet::ver_alignment_t) override {}
    size_t commit_cell_xf() override;
    // These must stay out of xfs_, because cells refer to cell formats by position. One style
    // format stored ahead of them would move cell format 0 to position 1 and give every cell the
    // wrong look.
    size_t commit_cell_style_xf() override { return discard(); }
    size_t commit_dxf() override { return discard(); }

    void set_cell_style_count(size_t) override {}
    void set_cell_style_name(std::string_view) override {}
    void set_cell_style_xf(size_t) override {}
    void set_cell_style_builtin(size_t) override {}
    void set_cell_style_parent_name(std::string_view) override {}
    // Named styles are not kept, so there is no real index to return.
    size_t commit_cell_style() override { return 0; }

private:
    struct Font {
        bool bold = false;
        bool italic = false;
        bool other = false;  // underline or strike-through, which cells cannot show
        // -1 means no colour has been set, which keeps that case apart from index 0.
        int colour = -1;
        QString name;
        double size = 0;  // points
    };
    struct Fill {
        orcus::spreadsheet::fill_pattern_t pattern = orcus::spreadsheet::fill_pattern_t::none;
        int colour = -1;
    };
    struct Border {
        std::uint8_t sides = 0;
        bool other = false;  // diagonal lines or styles drawn as thin lines
    };
    struct Protection {
        // Cells in a spreadsheet file are locked unless it says otherwise, so a record that never
        // mentions locking must leave this true.
        bool locked = true;
        bool hidden = false;
    };
    struct NumberFormatEntry {
        // 0 is a valid format id, so -1 stands for an entry whose id was never set.
        int id = -1;
        QString code;
    };
    struct Xf {
        // Fonts, fills, borders and number formats default to the first entry of their list.
        // Protection defaults to the largest size_t, which lies past the end of any list, so "no
        // protection given" differs from "entry 0"; compare it with the list size before indexing.
        std::size_t font = 0, fill = 0, border = 0, protection = std::size_t(-1), numberFormat = 0;
        orcus::spreadsheet::hor_alignment_t alignment = orcus::spreadsheet::hor_alignment_t::unknown;
    };
    // Cell style formats and differential formats arrive through the same
    // setters; their values are not kept.
    std::size_t discard();
    static int paletteIndex(orcus::spreadsheet::color_elem_t red, orcus::spreadsheet::color_elem_t green,
                            orcus::spreadsheet::color_elem_t blue);

    // Pending records. Since some setters only raise flags, each record has to start from default
    // values, or one underlined font would mark all the fonts after it.
    Font font_;
    Fill fill_;
    Border border_;
    Protection protection_;
    NumberFormatEntry numberFormat_;
    Xf xf_;
    // Positions here are the indexes that Xf holds, so entries must not be merged or removed. With
    // fonts A, A, B, a format pointing at 2 means B; dropping the second A would leave 2 past the
    // end.
    std::vector<Font> fonts_;
    std::vector<Fill> fills_;
    std::vector<Border> borders_;
    std::vector<Protection> protections_;
    std::vector<NumberFormatEntry> numberFormats_;
    std::vector<Xf> xfs_;
    std::size_t discarded_ = 0;
    // Empty until setWrappedFormats is called and not tied to the length of xfs_, so check an
    // index against its size first.
    std::vector<bool> wrapped_;
};

} // namespace workbook
