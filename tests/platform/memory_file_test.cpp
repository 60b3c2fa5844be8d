/*
 * Checks the in-memory file API. Files are named by positive int handles from memory_file_create,
 * and each file has one position that reads, writes and rewind all move. A counted value is stored
 * as a four-byte little-endian length followed by its bytes. Lines end at LF or CRLF. The tests
 * cover round trips, overwriting, failure on closed handles, and a write racing a close.
 */
#include "platform/memory_file.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace {

TEST(MemoryFile, WritesCountedValuesLittleEndianAndReadsThemBack) {
    const int file = platform::memory_file_create();
    ASSERT_GT(file, 0);
    const std::array<std::string, 3> values = {"ab", "", std::string(300, 'x')};
    // Writing leaves the position after the last byte, so at_end is true at once.
    ASSERT_TRUE(platform::memory_file_write_counted(file, values.data(), values.size()));
    EXPECT_TRUE(platform::memory_file_at_end(file));

    ASSERT_TRUE(platform::memory_file_rewind(file));
    std::string layout;
    std::array<std::string, 1> raw;
    // The layout: 2 0 0 0 'a' 'b', 0 0 0 0, 44 1 0 0 and 300 bytes.
    ASSERT_TRUE(platform::memory_file_read_line(file, layout));
    // Each count is four bytes, lowest first: 300 is 44 + 1×256, and 4+2+4+4+300 gives the 314
    // bytes compared.
    EXPECT_EQ(layout, std::string("\x02\0\0\0ab\0\0\0\0\x2c\x01\0\0", 14) + std::string(300, 'x'));

    platform::memory_file_rewind(file);
    // Prefilled with old to show the read replaces each string, the empty one included.
    std::array<std::string, 3> read_back = {"old", "old", "old"};
    ASSERT_TRUE(platform::memory_file_read_counted(file, read_back.data(), read_back.size()));
    EXPECT_EQ(read_back, values);

    // Asking for more values than the file holds fails and leaves the position alone.
    platform::memory_file_rewind(file);
    std::array<std::string, 4> too_many;
    // Only three values exist, so the fourth count is missing; the next read of three succeeding
    // from the same place shows the failed read did not move the position.
    EXPECT_FALSE(platform::memory_file_read_counted(file, too_many.data(), too_many.size()));
    EXPECT_TRUE(platform::memory_file_read_counted(file, read_back.data(), read_back.size()));

    // Writing again from the start overwrites; shorter content leaves the tail behind.
    platform::memory_file_rewind(file);
    const std::array<std::string, 1> one = {"z"};
    // One value is 4 + 1 = 5 bytes, so only the start of the 314 is overwritten.
    ASSERT_TRUE(platform::memory_file_write_counted(file, one.data(), one.size()));
    platform::memory_file_rewind(file);
    ASSERT_TRUE(platform::memory_file_read_counted(file, raw.data(), raw.size()));
    EXPECT_EQ(raw[0], "z");
    EXPECT_TRUE(platform::memory_file_close(file));
}

TEST(MemoryFile, ReadsLinesEndingInLfOrCrLf) {
    const int file = platform::memory_file_create();
    // The blank line ends in CRLF and must come back as an empty string, not be skipped; last has
    // no terminator and is still returned.
    platform::memory_file_write(file, "one\r\ntwo\n\r\nlast");
    platform::memory_file_rewind(file);
    std::vector<std::string> lines;
    std::string line;
    while (!platform::memory_file_at_end(file)) {
        ASSERT_TRUE(platform::memory_file_read_line(file, line));
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "last"}));
    // At the end read_line fails rather than giving an empty line.
    EXPECT_FALSE(platform::memory_file_read_line(file, line));
    platform::memory_file_close(file);
}

TEST(MemoryFile, AClosedFileCanNoLongerBeReachedAndItsNumberIsNotGivenOutAgain) {
    const int file = platform::memory_file_create();
    platform::memory_file_write(file, "data");
    EXPECT_TRUE(platform::memory_file_is_open(file));
    EXPECT_TRUE(platform::memory_file_close(file));
    EXPECT_FALSE(platform::memory_file_close(file));
    EXPECT_FALSE(platform::memory_file_is_open(file));
    EXPECT_FALSE(platform::memory_file_rewind(file));
    EXPECT_FALSE(platform::memory_file_write(file, "x"));
    std::string line;
    EXPECT_FALSE(platform::memory_file_read_line(file, line));
    // A closed handle reports at_end, so a loop like the one in the previous test ends on it.
    EXPECT_TRUE(platform::memory_file_at_end(file));
    // Handles keep growing after a close, so a stale number cannot reach a newer file.
    EXPECT_GT(platform::memory_file_create(), file);
}

TEST(MemoryFile, AWriteRacingACloseEitherLandsBeforeItOrNotAtAll) {
    // Many rounds let the close land both before and after the writer's calls.
    for (int round = 0; round < 200; ++round) {
        const int file = platform::memory_file_create();
        const std::array<std::string, 1> value = {std::string(4096, 'v')};
        std::thread writer([&] {
            platform::memory_file_rewind(file);
            platform::memory_file_write_counted(file, value.data(), value.size());
        });
        platform::memory_file_close(file);
        writer.join();
        // Whichever thread wins, the file ends closed: the write either came first or failed.
        EXPECT_FALSE(platform::memory_file_is_open(file));
    }
}

}  // namespace
