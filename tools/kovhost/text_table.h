// Aligned plain-text tables: columns as wide as their widest cell, two
// spaces between columns, no trailing blanks.
#ifndef KOVHOST_TEXT_TABLE_H
#define KOVHOST_TEXT_TABLE_H

#include <string>
#include <vector>

namespace kovhost {

enum class Align { Left, Right };

struct TextColumn {
    std::string heading;
    Align align;
};

class TextTable {
public:
    explicit TextTable(std::vector<TextColumn> columns) : columns_(std::move(columns)) {}
    void AddRow(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
    std::string Render() const;

private:
    std::vector<TextColumn> columns_;
    std::vector<std::vector<std::string>> rows_;
};

} // namespace kovhost

#endif
