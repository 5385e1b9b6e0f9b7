/*
 * Lays out a table in two passes, since no line can be written before every cell has been
 * measured. Render first finds the widest cell of each column, the heading included, then sends
 * headings and rows through the same lambda. Widths are counted in bytes.
 */
#include "tools/kovhost/text_table.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

namespace kovhost {

std::string TextTable::Render() const {
    std::vector<size_t> widths;
    for (const TextColumn &column : columns_)
        widths.push_back(column.heading.size());
    for (const auto &row : rows_)
        for (size_t i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());

    auto line = [&](const std::vector<std::string> &cells) {
        std::string text;
        for (size_t i = 0; i < columns_.size(); ++i) {
            // A short row is filled up with empty cells; cells beyond the last column are dropped.
            const std::string_view cell = i < cells.size() ? std::string_view(cells[i]) : "";
            const char *format = columns_[i].align == Align::Right ? "{}{:>{}}" : "{}{:<{}}";
            text += fmt::format(fmt::runtime(format), i > 0 ? "  " : "", cell, widths[i]);
        }
        // On a line of blanks only, npos + 1 wraps to 0 and the whole line is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        text += '\n';
        return text;
    };

    std::vector<std::string> headings;
    for (const TextColumn &column : columns_)
        headings.push_back(column.heading);
    std::string text = line(headings);
    for (const auto &row : rows_)
        text += line(row);
    return text;
}

} // namespace kovhost
