// The log keeps recent lines only, so hours of play do not grow memory, while
// readers that count lines from the start keep their place.
#include <gtest/gtest.h>

#include <string>

#include "platform/Log.h"

namespace busline {

TEST(LogTest, KeepsTheMostRecentLinesAndCountsTheDroppedOnes) {
    Log::setEcho(false);
    Log::clear();
    const uint64_t start = Log::firstLineNumber();
    const size_t total = Log::kKeptLines * 2 + 7;
    for (size_t i = 0; i < total; ++i) Log::info("line " + std::to_string(i));
    EXPECT_LE(Log::lines().size(), Log::kKeptLines);
    EXPECT_EQ(Log::firstLineNumber() - start + Log::lines().size(), total);
    EXPECT_EQ(Log::lines().back().text, "line " + std::to_string(total - 1));
    EXPECT_EQ(Log::lines().front().text, "line " + std::to_string(Log::firstLineNumber() - start));
    Log::clear();
    EXPECT_TRUE(Log::lines().empty());
    EXPECT_EQ(Log::firstLineNumber() - start, total);
}

TEST(LogTest, SilenceDropsAndCountsLinesUntilItEnds) {
    Log::setEcho(false);
    Log::clear();
    {
        Log::Silence outer;
        Log::info("a");
        {
            Log::Silence inner;
            Log::warning("b");
            EXPECT_EQ(inner.dropped(LogLevel::Warning), 1);
            EXPECT_EQ(inner.dropped(LogLevel::Info), 0);
        }
        Log::error("c");  // still silent: the outer one lives
        EXPECT_EQ(outer.dropped(LogLevel::Info), 1);
        EXPECT_EQ(outer.dropped(LogLevel::Warning), 1);
        EXPECT_EQ(outer.dropped(LogLevel::Error), 1);
    }
    EXPECT_TRUE(Log::lines().empty());
    Log::info("d");
    ASSERT_EQ(Log::lines().size(), 1u);
    EXPECT_EQ(Log::lines()[0].text, "d");
    Log::clear();
}

}  // namespace busline
