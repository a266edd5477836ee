// Files handed to the game (levels, builds, scripts): regular files only, and bounded.
#include "engine/core/input_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace rr::test {
namespace {

// Checks that ReadInputFile gives a reason and leaves the text empty for anything but a regular
// file within the limit, and otherwise gives no reason and the exact bytes.
class InputFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = testing::TempDir() + "/input_file.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void        TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(InputFile, OnlyARegularFileWithinTheLimitIsRead) {
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(dir + "/big") << std::string(1000, 'x');
    // The explicit length of 3 takes in the zero byte; without it the string would stop at "a" and
    // the case would not show that such bytes survive reading.
    std::ofstream(dir + "/ok") << std::string("a\0b", 3);
    struct Case {
        std::string path;
        const char* reason; // nullptr: read
    };
    const Case cases[] = {
        {"/dev/zero", "it is a character device, not a regular file"},
        {fifo, "it is a pipe (FIFO), not a regular file"}, // would block for ever if opened for reading
        {dir, "it is a folder, not a regular file"},
        {dir + "/missing", "no such file"},
        {dir + "/big", "it is larger than 999 bytes (1000 bytes)"},
        {dir + "/ok", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts filled, so the empty check below passes only if a refused read clears it.
        std::string text = "old";
        auto        why  = ReadInputFile(c.path, text, 999);
        if (c.reason) {
            ASSERT_TRUE(why);
            EXPECT_EQ(*why, c.reason);
            EXPECT_TRUE(text.empty());
        } else {
            // The streamed *why is evaluated only when the check fails, which is when why holds a
            // reason.
            EXPECT_FALSE(why) << *why;
            EXPECT_EQ(text, std::string("a\0b", 3));
        }
    }
    EXPECT_EQ(SizeText(kInputFileLimit), "16 MiB");
}

} // namespace
} // namespace rr::test
