#include "tools/kovhost/line_reader.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

namespace kovhost {
namespace {

using Lines = std::vector<std::string>;

TEST(ReadLines, EveryLineWithOrWithoutAFinalNewline) {
    const std::string path = ::testing::TempDir() + "kovhost_lines_" + std::to_string(getpid());
    const std::pair<const char *, Lines> cases[] = {
        {"", {}},
        {"name\n", {"name"}},
        {"open 1\n\nstatus", {"open 1", "", "status"}},
        {"a\r\nb\n", {"a\r", "b"}},
    };
    for (const auto &[text, expected] : cases) {
        std::ofstream(path) << text;
        Lines lines;
        std::string error = "untouched";
        EXPECT_TRUE(ReadLines(path, &lines, &error)) << text;
        EXPECT_EQ(error, "");
        EXPECT_EQ(lines, expected) << text;
    }
    unlink(path.c_str());
}

TEST(ReadLines, WhatCannotBeReadIsAnErrorNotAnEmptyScript) {
    const std::pair<std::string, const char *> cases[] = {
        {::testing::TempDir(), "Is a directory"},
        {"/nonexistent/script", "No such file or directory"},
    };
    for (const auto &[path, reason] : cases) {
        Lines lines;
        std::string error;
        EXPECT_FALSE(ReadLines(path, &lines, &error)) << path;
        EXPECT_EQ(error, reason) << path;
        EXPECT_TRUE(lines.empty());
    }
}

} // namespace
} // namespace kovhost
