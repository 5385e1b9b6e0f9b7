/*
 * Checks that script input is split into lines as it arrives, and that a failure is told apart
 * from a plain end. The file tests go through ReadLines, which drains a LineReader; the others put
 * a LineReader on a Pipe to control when bytes arrive. Next() gives nullopt both at the end and on
 * failure, so Error() must be read afterwards to tell which.
 */
#include "tools/kovhost/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <thread>

namespace kovhost {
namespace {

using Lines = std::vector<std::string>;

// Every line of the file at path, read as kovhost reads a script; false
// with *error set when it cannot be read.
bool ReadLines(const std::string &path, Lines *lines, std::string *error) {
    const InputFile file = OpenInput(path, error);
    if (!file) return false;
    LineReader reader(file.get());
    while (const auto line = reader.Next())
        lines->push_back(*line);
    *error = reader.Error();
    // Lines read before a failure stay in *lines, so go by the result and not by what was
    // collected.
    return error->empty();
}

TEST(ReadLines, EveryLineWithOrWithoutAFinalNewline) {
    const testsupport::TempFolder folder("kovhost_lines");
    const std::string path = folder.PathOf("script");
    // An empty text gives no lines, but an empty line in the middle counts. The explicit lengths 4
    // and 3 keep the NUL byte from cutting the literals short. The last case sits exactly at the
    // limit and must pass.
    const std::pair<std::string, Lines> cases[] = {
        {"", {}},
        {"name\n", {"name"}},
        {"open 1\n\nstatus", {"open 1", "", "status"}},
        {"a\r\nb\n", {"a\r", "b"}},
        {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
        {std::string(kMaxLineBytes, 'x') + "\nname", {std::string(kMaxLineBytes, 'x'), "name"}},
    };
    for (const auto &[text, expected] : cases) {
        // The temporary stream closes at the semicolon, so the whole text is on disk before
        // ReadLines opens the file.
        std::ofstream(path) << text;
        Lines lines;
        // A non-empty start value shows that success clears the error.
        std::string error = "untouched";
        EXPECT_TRUE(ReadLines(path, &lines, &error)) << text.substr(0, 20);
        EXPECT_EQ(error, "");
        EXPECT_EQ(lines, expected) << text.substr(0, 20);
    }
}

TEST(ReadLines, WhatCannotBeReadIsAnErrorNotAnEmptyScript) {
    const testsupport::TempFolder folder("kovhost_lines");
    const std::pair<std::string, const char *> cases[] = {
        {folder.Path(), "Is a directory"},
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

TEST(ReadLines, ALinePastTheLimitEndsTheInputWithAnError) {
    const testsupport::TempFolder folder("kovhost_long");
    const std::string path =
        folder.Write("script", "name\n" + std::string(kMaxLineBytes + 1, 'x') + "\nname\n");
    Lines lines;
    std::string error;
    // One byte over the limit is enough, and the name after the refused line is not delivered
    // either.
    EXPECT_FALSE(ReadLines(path, &lines, &error));
    EXPECT_EQ(error, "line 2 is longer than 65536 bytes");
    EXPECT_EQ(lines, Lines{"name"});
}

// A pipe whose writer is a thread of the test.
class Pipe {
public:
    Pipe() {
        // Writing after the reader is gone then returns -1 with EPIPE instead of killing the test
        // program.
        std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            read_ = fdopen(ends[0], "r");
            write_ = ends[1];
        }
    }
    ~Pipe() {
        CloseWriter();
        CloseReader();
    }
    std::FILE *Reader() const { return read_; }
    bool Write(const std::string &text) const {
        return write(write_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    int Writer() const { return write_; }
    void CloseWriter() {
        if (write_ >= 0) close(write_);
        write_ = -1;
    }
    void CloseReader() {
        if (read_ != nullptr) std::fclose(read_);
        read_ = nullptr;
    }

private:
    std::FILE *read_ = nullptr;
    int write_ = -1;
};

TEST(LineReader, ALineIsReturnedAsSoonAsItIsWhole) {
    Pipe input;
    ASSERT_NE(input.Reader(), nullptr);
    LineReader reader(input.Reader());
    // The writer stays open: nothing waits for the end of the input.
    ASSERT_TRUE(input.Write("name\nstat"));
    // The same thread writes and reads, so a reader that waited for a full buffer would hang here.
    // The leftover "stat" must be kept for the next call.
    EXPECT_EQ(reader.Next(), "name");
    ASSERT_TRUE(input.Write("us\n"));
    EXPECT_EQ(reader.Next(), "status");
    input.CloseWriter();
    EXPECT_EQ(reader.Next(), std::nullopt);
    EXPECT_EQ(reader.Error(), "");
}

TEST(LineReader, EndlessInputWithoutANewlineIsReadOnlyToTheLimit) {
    Pipe input;
    ASSERT_NE(input.Reader(), nullptr);
    // The writer goes on until the reader is gone, or gives up after far more
    // than the limit.
    constexpr size_t kGiveUpBytes = 64 * kMaxLineBytes;
    size_t written = 0;
    int writeError = 0;
    // A pipe holds a limited amount, so these writes would block for good without a reader on
    // another thread.
    std::thread writer([&] {
        const std::string block(4096, 'x');
        while (written < kGiveUpBytes) {
            const ssize_t count = write(input.Writer(), block.data(), block.size());
            if (count < 0) {
                writeError = errno;
                return;
            }
            written += static_cast<size_t>(count);
        }
    });
    LineReader reader(input.Reader());
    EXPECT_EQ(reader.Next(), std::nullopt);
    EXPECT_EQ(reader.Error(), "line 1 is longer than 65536 bytes");
    EXPECT_EQ(reader.Next(), std::nullopt);
    // Must come before join: the writer may be blocked on a full pipe, and closing the reading end
    // is what makes its write fail.
    input.CloseReader();
    writer.join();
    EXPECT_EQ(writeError, EPIPE);
    EXPECT_LT(written, kGiveUpBytes);
}

} // namespace
} // namespace kovhost
